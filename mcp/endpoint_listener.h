// The listening socket of the MCP endpoint and its accepting, on the first
// loop's thread. Every arriving connection is taken as soon as its first
// bytes are here (a silent one after kSilentWait): those that have not
// shown the secret never keep one with it out. At most
// EndpointCore::connectionLimit connections that showed the secret are open
// at once (the next waits in the listen queue), and as many without it;
// when those are at their limit, the oldest of them makes way for the new
// one. Connections without the secret leave EndpointCore::kHandleReserve
// file handles to the program's own work, counted at every arrival and,
// while such connections are open, every kHandleCheck: short of them, they
// make way. Within the reserve a connection is still taken while any handle
// is free (it may show the secret), but only one without the secret stays,
// while it leaves a handle free, until the next arrives. With no handle
// free the listener tries again later instead of spinning, and says so once
// in the log.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstddef>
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
    // How often the handles are counted while connections without the secret are open.
    static constexpr std::chrono::milliseconds kHandleCheck{100};
    // How long the system holds a connection back that has sent nothing yet.
    static constexpr std::chrono::seconds kSilentWait{1};

private:
    static gboolean onAcceptable(GSocket*, GIOCondition, gpointer self);
    static gboolean onRetry(gpointer self);
    static gboolean onHandleCheck(gpointer self);
    void watchHandles();
    void acceptWaiting();
    // Asks the oldest connection without the secret to leave; with
    // waitForIt, accepting pauses until it has. False when there is none.
    bool dropOldestUnproven(bool waitForIt);
    bool waitForAClose();  // false when a slot came free meanwhile
    // Whether what has arrived on the new connection already shows the secret.
    bool showsSecret(int connection) const;
    void backOff(int error);
    void watch();
    void unwatch();

    EndpointCore& core_;
    IoLoop& loop_;
    GSocket* socket_ = nullptr;
    GSource* source_ = nullptr;
    GSource* retry_ = nullptr;
    GSource* handleWatch_ = nullptr;  // while connections without the secret are open
    std::chrono::milliseconds nextRetry_ = kFirstRetry;
    bool failureLogged_ = false;  // until the queue has been emptied again
};

}  // namespace kv
