// The shared state of the MCP endpoint between the main thread, the
// connections' threads and the worker threads. Internal to mcp/.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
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
#include "core/web_view_room.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_call_entry.h"
#include "mcp/unproven_connections.h"

namespace kv {

class HttpConnection;
class EndpointListener;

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

    // More connections than this wait in the listen queue until one closes
    // or one without the secret gives its slot up.
    static constexpr int kMaxConnections = 256;
    // Fewer when the process may open only a few more file handles, but never
    // fewer than this.
    static constexpr int kMinConnections = 4;
    // Room in the listen queue for a burst of connections.
    static constexpr int kListenBacklog = 1024;
    // File handles that connections without the secret leave to the
    // program's own work: what opening a tab takes (WebViewRoom) or starting
    // a child process, with room to spare.
    static constexpr std::size_t kHandleReserve = 16;
    static_assert(kHandleReserve > WebViewRoom::kHandles);

    EndpointCore(std::string secret, std::string host, ConnectionDeadlines deadlines);
    ~EndpointCore();

    const std::string secret;
    const std::string host;
    const ConnectionDeadlines deadlines;
    Waiter<int> port;
    ToolCallEntry entry = callWithoutConversations;  // read and written on the main thread

    // Connections are spread over these threads and served in parallel.
    std::vector<std::unique_ptr<IoLoop>> loops;
    unsigned nextLoop = 0;  // the listener's thread only
    GThreadPool* workers;   // decodes large bodies and serialises tool results

    // The first loop's thread only.
    std::unique_ptr<EndpointListener> listener;
    // Accepted connections whose socket is still open.
    std::atomic<int> openConnections{0};
    // How many that showed the secret may be open at once, and as many
    // without it; set before the listener starts.
    int connectionLimit = kMaxConnections;
    // Those that have not shown the secret yet.
    UnprovenConnections unproven;
    // Open connections that have shown it, and those that have not (the
    // ones asked to make way count until their socket has closed).
    std::atomic<int> provenConnections{0};
    int unprovenOpen() const { return openConnections.load() - provenConnections.load(); }
    // Set by the listener while it waits for a connection to close.
    std::atomic<bool> acceptWaiting{false};
    // A connection's socket closed; from the connection's thread.
    void connectionClosed();
    // Lets a waiting listener look at its queue again; from any loop's thread.
    void wakeListener();

    // Runs fn on the loop's thread, never inline; dropped once the endpoint
    // has stopped.
    void runOn(IoLoop& loop, std::function<void()> fn, int priority = G_PRIORITY_DEFAULT);
    // Runs fn on a worker thread; dropped once the endpoint has stopped.
    void runOnWorker(std::function<void()> fn);
    // Answers one JSON-RPC message; reply is called once, on the calling
    // thread or, after a tool call, on a worker thread.
    void handle(Json message, std::string token, bool vask, Reply reply);

    void startThreads();
    void listen();  // body of the first loop's thread
    // Closes the listener and every connection, joins the threads and the
    // workers; afterwards nothing of the endpoint runs or sends. From the
    // owning thread; later calls do nothing.
    void stop();
    bool stopped() const { return stopped_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> stopped_{false};
    bool stopCalled_ = false;
};

}  // namespace kv
