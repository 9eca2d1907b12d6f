// The shared state of the MCP endpoint between the main thread, the
// listener's thread and the worker threads. Internal to mcp/.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "base/json.h"
#include "base/task.h"
#include "mcp/tool_call_entry.h"

namespace kv {

class HttpConnection;

struct EndpointCore : std::enable_shared_from_this<EndpointCore> {
    // The answer as JSON text, or nothing for a notification.
    using Reply = std::function<void(std::optional<std::string>)>;

    EndpointCore(std::string secret, std::string host);
    ~EndpointCore();

    const std::string secret;
    const std::string host;
    Waiter<int> port;
    ToolCallEntry entry = callWithoutConversations;  // read and written on the main thread

    GMainContext* context;  // the listener thread's
    GMainLoop* loop;
    GThreadPool* workers;   // handles requests off the listener and the main thread
    std::thread thread;

    // Listener thread only.
    std::set<std::shared_ptr<HttpConnection>> connections;

    // Runs fn on the listener's thread; dropped once the endpoint has stopped.
    void runOnListener(std::function<void()> fn);
    // Runs fn on a worker thread; dropped once the endpoint has stopped.
    void runOnWorker(std::function<void()> fn);
    // Answers one JSON-RPC message; reply is called once, on the calling
    // thread or, after a tool call, on a worker thread.
    void handle(Json message, std::string token, bool vask, Reply reply);

    void listen();  // body of the listener thread
    void stop();    // from the owning thread

private:
    std::mutex mutex_;
    bool stopped_ = false;
};

}  // namespace kv
