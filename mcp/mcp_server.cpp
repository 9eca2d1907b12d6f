/*
 * Runs the endpoint on a few GLib loop threads and a pool of workers, while tool calls go to the
 * main thread. start() gives loop 0 to the listener and lets the other loops serve. A message
 * passes through handle(), which replies at once or hops to the main thread for the tool call and
 * then to a worker that serialises the result. Work for loops and workers is queued under one
 * mutex and dropped once stop() has set stopped_. MCPServer only owns the core; closures and
 * threads hold shared references to it, so it outlives work in progress.
 */
#include "mcp/mcp_server.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/random.h"
#include "core/log.h"
#include "mcp/endpoint_core.h"
#include "mcp/endpoint_listener.h"
#include "mcp/http_connection.h"
#include "mcp/json_rpc.h"
#include "mcp/tool_results.h"
#include "platform/file_handles.h"

namespace kv {
namespace {

// Four 32-bit values from getrandom, each as eight hexadecimal digits.
std::string makeSecret() {
    std::uint32_t values[4];
    secureRandomBytes(values, sizeof values);
    // Four times eight digits and the terminating zero make 33 bytes. %08x keeps leading zeros, so
    // the value 10 becomes 0000000a and the length stays 32.
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", values[0], values[1], values[2], values[3]);
    return text;
}

gboolean runFunction(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, whether or not it has run, so the closure is freed
// in both cases.
void deleteFunction(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Takes ownership of the closure and frees it after the run. The pool has no function for freeing
// jobs that never run, so queued jobs have to be run, not discarded.
void runJob(gpointer data, gpointer) {
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
    (*fn)();
}

void serve(IoLoop& loop) {
    // Asynchronous GIO calls begun on this thread then report back to this loop instead of the
    // main one.
    g_main_context_push_thread_default(loop.context);
    g_main_loop_run(loop.loop);
    g_main_context_pop_thread_default(loop.context);
}

// One thread per two processors, at least one and at most four.
std::size_t loopCount() { return std::clamp<std::size_t>(g_get_num_processors() / 2, 1, 4); }

}  // namespace

IoLoop::IoLoop() : context(g_main_context_new()), loop(g_main_loop_new(context, FALSE)) {}

IoLoop::~IoLoop() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

// With 6 processors this makes up to 6 workers and 3 loops, with a single one 2 workers and 1
// loop. No loop thread runs before startThreads().
EndpointCore::EndpointCore(std::string s, std::string h, ConnectionDeadlines d)
    : secret(std::move(s)),
      host(std::move(h)),
      deadlines(d),
      workers(g_thread_pool_new(runJob, nullptr, gint(std::max(2u, g_get_num_processors())), FALSE, nullptr)) {
    for (std::size_t i = 0; i < loopCount(); ++i) loops.push_back(std::make_unique<IoLoop>());
}

EndpointCore::~EndpointCore() {
    // After stop() the pointer is null; the pool is freed here only for a core that was never
    // stopped.
    if (workers) g_thread_pool_free(workers, FALSE, TRUE);
}

void EndpointCore::connectionClosed() {
    // The count goes down before the wake-up, so a resumed listener already sees the free place.
    --openConnections;
    wakeListener();
}

void EndpointCore::wakeListener() {
    // When several connections close at once, only the one that finds the flag set posts a resume.
    if (!acceptWaiting.exchange(false)) return;
    runOn(*loops[0], [self = shared_from_this()] {
        // The closure may run while stop() empties the queues, when the listener is already gone.
        if (self->listener) self->listener->resume();
    });
}

void EndpointCore::runOn(IoLoop& loop, std::function<void()> fn, int priority) {
    // Held over both the check and the attach, so stop() cannot set stopped_ in between and leave
    // a source on a context it has already emptied.
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    // Always through a source, never inline, so callers are not re-entered.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, priority);
    g_source_set_callback(source, runFunction, new std::function<void()>(std::move(fn)), deleteFunction);
    g_source_attach(source, loop.context);
    // The context holds its own reference from the attach on.
    g_source_unref(source);
}

void EndpointCore::runOnWorker(std::function<void()> fn) {
    // stop() sets stopped_ under this lock before it frees the pool, so a push never meets a freed
    // pool.
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    g_thread_pool_push(workers, new std::function<void()>(std::move(fn)), nullptr);
}

// Without a tool call the reply runs on the calling thread before this returns; otherwise it runs
// later on a worker.
void EndpointCore::handle(Json message, std::string token, bool vask, Reply reply) {
    RpcOutcome outcome = readRpcMessage(message, vask);
    if (!outcome.toolCall) {
        reply(outcome.answered() ? std::optional<std::string>(rpcAnswerText(outcome)) : std::nullopt);
        return;
    }
    auto self = shared_from_this();
    postToMain([self, call = std::move(*outcome.toolCall), id = std::move(outcome.id), token = std::move(token), vask,
                reply = std::move(reply)]() mutable {
        spawn([self, call = std::move(call), id = std::move(id), token = std::move(token), vask,
               reply = std::move(reply)]() mutable -> Task<void> {
            Json result;
            // An exception from the tool ends here and becomes a result with isError, so the
            // client still gets a regular answer.
            try {
                // The copy keeps the callable alive while the coroutine is suspended, even if
                // setToolCallEntry() replaces the entry meanwhile.
                ToolCallEntry entry = self->entry;
                result = co_await entry(call.name, call.arguments, token, vask);
            } catch (const std::exception& e) {
                result = Tools::err(std::string("Fehler: ") + e.what());
            } catch (...) {
                result = Tools::err("Fehler: unbekannter Fehler");
            }
            // Serialising a result with an image is left to a worker.
            self->runOnWorker([reply, answer = rpcResult(id, std::move(result))]() mutable {
                std::optional<std::string> text;
                try {
                    text = dumpJson(answer);
                } catch (const std::exception&) {
                    // A result that does not serialise is answered like none.
                }
                reply(std::move(text));
            });
        });
    });
}

void EndpointCore::startThreads() {
    const auto handleLimit = fileHandleLimit();
    // Computed before any thread starts, so the threads see a settled value.
    connectionLimit = MCPServer::connectionLimitFor(handleLimit, openFileHandles());
    // A limit below the maximum implies that handleLimit has a value, since an unknown one yields
    // the maximum; this makes the dereference below valid.
    if (connectionLimit < kMaxConnections)
        Log::write("MCP-Server nimmt höchstens " + std::to_string(connectionLimit) +
                   " Verbindungen zugleich an (Grenze offener Dateien: " + std::to_string(*handleLimit) + ")");
    auto self = shared_from_this();
    loops[0]->thread = std::thread([self] { self->listen(); });
    for (std::size_t i = 1; i < loops.size(); ++i)
        loops[i]->thread = std::thread([self, &loop = *loops[i]] { serve(loop); });
}

void EndpointCore::listen() {
    GMainContext* context = loops[0]->context;
    g_main_context_push_thread_default(context);
    // The listener is created, used and destroyed on this thread.
    listener = std::make_unique<EndpointListener>(*this, *loops[0]);
    std::string error;
    int assigned = listener->open(error);
    // Port 0 means failure. The waiters get the error and this thread ends, while the other loops
    // keep running until stop().
    if (!assigned) {
        listener.reset();
        Log::write("MCP-Server startet nicht: " + error);
        port.fail(std::make_exception_ptr(MCPServerUnavailable(error)));
        g_main_context_pop_thread_default(context);
        return;
    }
    port.set(assigned);
    Log::write("MCP-Server bereit auf Port " + std::to_string(assigned));

    g_main_loop_run(loops[0]->loop);

    listener.reset();
    g_main_context_pop_thread_default(context);
}

// A second call returns at once, even while the first is still waiting for the threads.
void EndpointCore::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopCalled_) return;
        stopCalled_ = true;
    }
    // The listener's loop ends first and closes the listening socket, so no
    // connection is handed to a loop that has already ended.
    for (auto& loop : loops) {
        if (!loop->thread.joinable()) continue;
        // Quitting through a queued source also works when the thread has not reached
        // g_main_loop_run yet: the source waits for the loop, whereas a direct quit before the run
        // would be lost.
        runOn(*loop, [&loop = *loop] {
            auto open = loop.connections;  // cancel() edits the set
            for (auto& c : open) c->cancel();
            g_main_loop_quit(loop.loop);
        });
        loop->thread.join();
    }
    {
        std::lock_guard lock(mutex_);
        // Set only after the joins, because runOn() refuses work from here on and the loops above
        // needed it to quit.
        stopped_ = true;
    }
    // Jobs still queued run to their end; what they hand on is dropped.
    g_thread_pool_free(workers, FALSE, TRUE);
    workers = nullptr;
    // Run what is still queued for the loops so that its closures go; a
    // connection handed over meanwhile closes at its start.
    for (auto& loop : loops) {
        // Does not block and runs on the caller's thread, which may take over the contexts because
        // their threads have ended.
        while (g_main_context_iteration(loop->context, FALSE)) {
        }
        loop->connections.clear();
    }
}

MCPServer& MCPServer::shared() {
    static MCPServer* server = new MCPServer();
    return *server;
}

MCPServer::MCPServer() : MCPServer(Options()) {}

MCPServer::MCPServer(Options options)
    : core_(std::make_shared<EndpointCore>(makeSecret(), std::move(options.host), options.deadlines)) {}

MCPServer::~MCPServer() { core_->stop(); }

void MCPServer::stop() {
    // Read before the core stops, so the end is logged only for an endpoint that was listening. A
    // listener that failed to open shows as an exception from peek().
    bool listening = started_ && !core_->stopped();
    try {
        listening = listening && core_->port.peek();
    } catch (const MCPServerUnavailable&) {
        listening = false;
    }
    core_->stop();
    if (listening) Log::write("MCP-Server beendet");
}

const std::string& MCPServer::secret() const { return core_->secret; }

int MCPServer::connectionLimitFor(std::optional<std::size_t> handleLimit, std::size_t handlesInUse) {
    if (!handleLimit) return EndpointCore::kMaxConnections;
    // Guards the unsigned subtraction. A limit of 256 with 56 in use leaves 200 and gives 100
    // connections; 1024 with 100 in use gives 462, cut to 256; 60 with 58 in use gives 1, raised
    // to 4.
    const std::size_t left = *handleLimit > handlesInUse ? *handleLimit - handlesInUse : 0;
    return int(std::clamp<std::size_t>(left / 2, EndpointCore::kMinConnections, EndpointCore::kMaxConnections));
}

int MCPServer::connectionLimit() const { return core_->connectionLimit; }

int MCPServer::openConnections() const { return core_->openConnections.load(); }

void MCPServer::start() {
    // The flag stays set after stop(), so a stopped server does not start again.
    if (started_) return;
    started_ = true;
    core_->startThreads();
}

Waiter<int>& MCPServer::readyWaiter() { return core_->port; }

// Needs no lock because handle() reads the entry on the main thread too.
void MCPServer::setToolCallEntry(ToolCallEntry entry) { core_->entry = std::move(entry); }

void MCPServer::handle(Json message, std::string token, bool vask, std::function<void(std::optional<Json>)> done) {
    // The core replies with JSON text, which is parsed back here; no text becomes an empty answer.
    core_->handle(std::move(message), std::move(token), vask, [done = std::move(done)](std::optional<std::string> text) {
        done(text ? parseJson(*text) : std::nullopt);
    });
}

}  // namespace kv
