// The local MCP endpoint: HTTP/1.1 on 127.0.0.1 with a per-launch bearer
// secret, JSON-RPC on "/mcp/<token>" (browser tools) and "/vask/<token>"
// (cluster tools). The listener and the connections run on threads of their
// own; large bodies are decoded on worker threads; a tool call runs on the
// main thread and its answer goes back out from the connection's thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/json.h"
#include "base/task.h"
#include "mcp/tool_call_entry.h"

namespace kv {

struct EndpointCore;

// How long a connection may take over its request before it is closed
// without an answer.
struct ConnectionDeadlines {
    // From the connection's start until a head with the right secret is here.
    std::chrono::milliseconds head{30000};
    // Between two reads of a body that is not complete yet.
    std::chrono::milliseconds bodyStall{30000};
};

// The error of ready() when the listener could not be created.
struct MCPServerUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class MCPServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        ConnectionDeadlines deadlines;
    };

    // The process's server, created on first use and never released.
    static MCPServer& shared();

    MCPServer();
    explicit MCPServer(Options options);
    // Stops it (for servers other than the shared one, which lives until
    // the process ends).
    ~MCPServer();
    MCPServer(const MCPServer&) = delete;
    MCPServer& operator=(const MCPServer&) = delete;

    // 32 lower-case hexadecimal characters, drawn anew at every launch.
    const std::string& secret() const;

    // How many connections the endpoint holds open at once: 256, or half of
    // the file handles the process may still open when that is less (at
    // least 4), so the program's own work (web views, pipes, files) never
    // runs short of handles because of the endpoint. Fixed by start().
    int connectionLimit() const;
    static int connectionLimitFor(std::optional<std::size_t> handleLimit, std::size_t handlesInUse);
    // Connections open now, from any thread (for diagnostics and tests).
    int openConnections() const;

    // Creates the listener on its own thread; later calls do nothing.
    // Failure shows in the log and in ready().
    void start();

    // Takes no connection any more, closes the open ones without an answer
    // and waits for the endpoint's threads to end: afterwards nothing is read
    // or sent, also for calls still running on the main thread. At the
    // program's end, before anything the endpoint reads goes away.
    void stop();

    // co_await ready(): the port, once the listener listens; throws
    // MCPServerUnavailable when it could not be created.
    auto ready() { return readyWaiter().wait(); }
    // The same for threads other than the main thread: get() blocks.
    Waiter<int>& readyWaiter();

    // What "tools/call" runs on the main thread; set it on the main thread.
    void setToolCallEntry(ToolCallEntry entry);

    // Answers one JSON-RPC message; done gets the answer, or nothing for a
    // notification. done is called once, from the calling thread or from a
    // worker thread (never from the main thread unless called from there).
    void handle(Json message, std::string token, bool vask, std::function<void(std::optional<Json>)> done);

private:
    std::shared_ptr<EndpointCore> core_;
    bool started_ = false;
};

}  // namespace kv
