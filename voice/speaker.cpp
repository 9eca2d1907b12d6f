#include "voice/speaker.h"

namespace kv {

Speaker& Speaker::shared() {
    static Speaker* speaker = new Speaker();  // lives as long as the process
    return *speaker;
}

void Speaker::say(const std::string&, const Helper&) {}

void Speaker::stop() {}

}  // namespace kv
