// The test channel: in test mode the running program takes commands (one
// string each) from processes of its own user over the session bus, two ways:
// - the method call "test" on the object "/de/vep/kalvorine", interface
//   "de.vep.kalvorine", at the program's bus name. The caller waits for the
//   reply, so the bus can still say who it is; the reply comes once the
//   command has run, and a call from another user gets an access-denied error.
// - the broadcast signal of the same interface and name, never answered. A
//   signal whose sender has left the bus before it could be checked is
//   dropped.
// Each way runs its commands in the order they arrive.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace kv {

inline constexpr const char* testSignalInterface = "de.vep.kalvorine";
inline constexpr const char* testSignalMember = "test";
inline constexpr const char* testCommandPath = "/de/vep/kalvorine";

class TestSignalChannel {
public:
    // Runs on the main thread with the command's text.
    using Handler = std::function<void(const std::string&)>;

    // Starts listening and exports the method on the connection; once this
    // returns, the bus routes the signals to us.
    TestSignalChannel(GDBusConnection* bus, Handler handler);
    // Stops listening and withdraws the method; calls still waiting are
    // answered with an error, signals already accepted may still run.
    ~TestSignalChannel();
    TestSignalChannel(const TestSignalChannel&) = delete;
    TestSignalChannel& operator=(const TestSignalChannel&) = delete;

    // Whether the bus took the match rules and the method is exported.
    bool listening() const { return listening_; }

    struct State;
    struct Calls;

private:
    GDBusConnection* bus_;
    guint filter_ = 0;
    guint object_ = 0;
    bool listening_ = false;
    std::shared_ptr<State> state_;
    std::shared_ptr<Calls> calls_;
};

// Starts the program's test channel on its session-bus connection, the one
// that owns the application's name; the channel lives until the process ends.
void listenForTestSignals();

}  // namespace kv
