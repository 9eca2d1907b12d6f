// The listening socket of the MCP endpoint and its accepting, on the first
// loop's thread. At most EndpointCore::connectionLimit connections are open at
// once; the others wait in the listen queue. While one waits, the oldest open
// connection that has not shown the secret gives its slot up once it has had
// its grace time. When the process runs out of file handles it tries again
// later instead of spinning, and says so once in the log.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <string>

namespace kv {

struct EndpointCore;
struct IoLoop;

class EndpointListener {
public:
    EndpointListener(EndpointCore& core, IoLoop& loop);
    ~EndpointListener();  // closes the socket: no connection is taken any more
    EndpointListener(const EndpointListener&) = delete;
    EndpointListener& operator=(const EndpointListener&) = delete;

    // Binds to the core's host on a free port and starts accepting. The port,
    // or 0 with the reason in error.
    int open(std::string& error);
    // A connection has closed: accept again if it waited for that.
    void resume();

    // Waits after an accept that failed for lack of handles, doubling up to the maximum.
    static constexpr std::chrono::milliseconds kFirstRetry{50};
    static constexpr std::chrono::milliseconds kMaxRetry{1000};

private:
    static gboolean onAcceptable(GSocket*, GIOCondition, gpointer self);
    static gboolean onRetry(gpointer self);
    static gboolean onGraceOver(gpointer self);
    void acceptWaiting();
    // All slots are taken: asks a connection without the secret to leave when
    // another waits. False when none can be asked yet.
    bool makeRoom();
    bool waitForAClose();  // false when a slot came free meanwhile
    void backOff(int error);
    void watch();
    void unwatch();

    EndpointCore& core_;
    IoLoop& loop_;
    GSocket* socket_ = nullptr;
    GSource* source_ = nullptr;
    GSource* retry_ = nullptr;
    GSource* graceTimer_ = nullptr;  // until the oldest connection without the secret may be asked
    std::chrono::milliseconds nextRetry_ = kFirstRetry;
    bool failureLogged_ = false;  // until the queue has been emptied again
};

}  // namespace kv
