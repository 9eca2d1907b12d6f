// The test channel: in test mode, a session-bus signal (interface
// "de.vep.kalvorine", member "test", one string) carries a command for the
// running program. Only signals from connections of this program's own user
// are acted on, in the order they arrive; the channel never answers.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace kv {

inline constexpr const char* testSignalInterface = "de.vep.kalvorine";
inline constexpr const char* testSignalMember = "test";

class TestSignalChannel {
public:
    // Runs on the main thread with the signal's text.
    using Handler = std::function<void(const std::string&)>;

    // Starts listening; once this returns, the bus routes the signals to us.
    TestSignalChannel(GDBusConnection* bus, Handler handler);
    // Stops listening; signals already accepted may still run.
    ~TestSignalChannel();
    TestSignalChannel(const TestSignalChannel&) = delete;
    TestSignalChannel& operator=(const TestSignalChannel&) = delete;

    // Whether the bus took the match rules.
    bool listening() const { return listening_; }

    struct State;

private:
    GDBusConnection* bus_;
    guint filter_ = 0;
    bool listening_ = false;
    std::shared_ptr<State> state_;
};

// Starts listening on the session bus for the program's test commands; the
// channel lives until the process ends.
void listenForTestSignals();

}  // namespace kv
