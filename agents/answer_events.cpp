#include "agents/answer_events.h"

namespace kv {

AnswerEvents& answerEvents() {
    static AnswerEvents* events = new AnswerEvents();
    return *events;
}

}  // namespace kv
