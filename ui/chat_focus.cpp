/*
 * Provides the one request counter all callers share, built on first use.
 */
#include "ui/chat_focus.h"

namespace kv {

ChatFocus& ChatFocus::shared() {
    static ChatFocus focus;
    return focus;
}

}  // namespace kv
