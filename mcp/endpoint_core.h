// The shared state of the MCP endpoint between the main thread, the
// connections' threads and the worker threads. Internal to mcp/.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/task.h"
#include "mcp/tool_call_entry.h"

namespace kv {

class HttpConnection;

// A thread with its own main context that serves connections. The first one
// also runs the listener.
struct IoLoop {
    IoLoop();
    ~IoLoop();
    GMainContext* context;
    GMainLoop* loop;
    std::thread thread;
    // Its own thread only.
    std::set<std::shared_ptr<HttpConnection>> connections;
};

struct EndpointCore : std::enable_shared_from_this<EndpointCore> {
    // The answer as JSON text, or nothing for a notification.
    using Reply = std::function<void(std::optional<std::string>)>;

    EndpointCore(std::string secret, std::string host);
    ~EndpointCore();

    const std::string secret;
    const std::string host;
    Waiter<int> port;
    ToolCallEntry entry = callWithoutConversations;  // read and written on the main thread

    // Connections are spread over these threads and served in parallel.
    std::vector<std::unique_ptr<IoLoop>> loops;
    unsigned nextLoop = 0;  // the listener's thread only
    GThreadPool* workers;   // decodes large bodies and serialises tool results

    // Runs fn on the loop's thread, never inline; dropped once the endpoint
    // has stopped.
    void runOn(IoLoop& loop, std::function<void()> fn);
    // Runs fn on a worker thread; dropped once the endpoint has stopped.
    void runOnWorker(std::function<void()> fn);
    // Answers one JSON-RPC message; reply is called once, on the calling
    // thread or, after a tool call, on a worker thread.
    void handle(Json message, std::string token, bool vask, Reply reply);

    void startThreads();
    void listen();  // body of the first loop's thread
    void stop();    // from the owning thread

private:
    std::mutex mutex_;
    bool stopped_ = false;
};

}  // namespace kv
