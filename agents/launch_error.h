// Why a CLI child could not be launched: the platform's error domain, code
// and message, or the program's own ("Kalvorine") for a launch it refused.
#pragma once

#include <stdexcept>
#include <string>

namespace kv {

// The message is shown after "Claude ließ sich nicht starten: ".
struct LaunchError : std::runtime_error {
    LaunchError(std::string domain, int code, const std::string& message)
        : std::runtime_error(message), domain(std::move(domain)), code(code) {}
    std::string domain;
    int code;
};

}  // namespace kv
