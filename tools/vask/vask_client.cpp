// Running the cluster client: an argument vector, no shell; stdout and stderr
// through one pipe; a single termination request after the time limit.
#include <gio/gio.h>
#include <glib.h>

#include <csignal>

#include "base/text.h"
#include "platform/file_handles.h"
#include "tools/vask/vask_tools.h"

namespace kv::VaskTools {
namespace {

// Replaces the inherited PATH for the client, so what it finds does not depend on how the program
// was started.
constexpr const char* clientSearchPath = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
// Only the end of the output is shown; more than enough bytes for it are kept,
// so a client that floods its pipe cannot exhaust memory.
constexpr std::size_t keptBytes = 1 << 20;
constexpr gsize chunkSize = 64 * 1024;

template <class T>
struct GPtr {
    T* p = nullptr;
    // Takes over a reference the caller already owns and adds none, so a borrowed pointer must not
    // be put in here. Copying is deleted because two owners would release the same reference
    // twice.
    explicit GPtr(T* adopt) : p(adopt) {}
    GPtr(const GPtr&) = delete;
    GPtr& operator=(const GPtr&) = delete;
    ~GPtr() {
        if (p) g_object_unref(p);
    }
};

// The next chunk of the stream; empty at its end or on an error.
Task<std::string> readChunk(GInputStream* stream) {
    co_return co_await awaitCallback<std::string>([stream](std::function<void(std::string)> resolve) {
        // The callback runs after this lambda has returned, so the resolver moves to the heap; the
        // unique_ptr in the callback frees it.
        auto* done = new std::function<void(std::string)>(std::move(resolve));
        g_input_stream_read_bytes_async(
            stream, chunkSize, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                std::unique_ptr<std::function<void(std::string)>> resolve(
                    static_cast<std::function<void(std::string)>*>(data));
                // An error gives null here and the end of the stream gives zero bytes. Both leave
                // the chunk empty, which ends the reading loop in run().
                GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, nullptr);
                std::string chunk;
                if (bytes) {
                    gsize size = 0;
                    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                    chunk.assign(data ? data : "", size);
                    g_bytes_unref(bytes);
                }
                (*resolve)(std::move(chunk));
            },
            done);
    });
}

Task<void> waitForExit(GSubprocess* process) {
    co_await awaitCallback<bool>([process](std::function<void(bool)> resolve) {
        auto* done = new std::function<void(bool)>(std::move(resolve));
        g_subprocess_wait_async(
            process, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                std::unique_ptr<std::function<void(bool)>> resolve(static_cast<std::function<void(bool)>*>(data));
                // Collects the result as the asynchronous call requires; the exit status is read
                // from the process afterwards.
                g_subprocess_wait_finish(G_SUBPROCESS(source), res, nullptr);
                (*resolve)(true);
            },
            done);
    });
}

}  // namespace

// Read when a client starts, so a change does not affect a timer already running.
std::chrono::milliseconds& timeLimit() {
    static std::chrono::milliseconds limit{60'000};
    return limit;
}

Task<Outcome> run(std::vector<std::string> arguments) {
    co_await resumeOnMain();
    std::vector<const char*> argv;
    argv.push_back(clientPath().c_str());
    // These pointers borrow from arguments, which must stay unchanged until the spawn; the null
    // after them ends the vector.
    for (const auto& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    // With stderr merged into stdout one loop drains everything, and the client cannot stall on a
    // second pipe that nobody reads.
    GPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE)));
    g_subprocess_launcher_setenv(launcher.p, "PATH", clientSearchPath, TRUE);
    g_subprocess_launcher_setenv(launcher.p, "HOME", g_get_home_dir(), TRUE);
    g_subprocess_launcher_set_child_setup(launcher.p, restoreGivenFileHandleLimit, nullptr, nullptr);
    GError* error = nullptr;
    GPtr<GSubprocess> process(g_subprocess_launcher_spawnv(launcher.p, argv.data(), &error));
    // A failed start becomes an ordinary outcome with status 1, so call() reports it as an error
    // with the reason as its text.
    if (!process.p) {
        std::string description = error ? error->message : "";
        if (error) g_error_free(error);
        co_return Outcome{"vask startet nicht: " + description, 1};
    }

    // One request to terminate; the timer holds the process and does nothing
    // once it has ended.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(timeLimit().count()),
        [](gpointer p) -> gboolean {
            g_subprocess_send_signal(G_SUBPROCESS(p), SIGTERM);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(process.p), g_object_unref);

    // The pipe belongs to the process object and is not released here.
    GInputStream* out = g_subprocess_get_stdout_pipe(process.p);
    std::string bytes;
    for (;;) {
        auto chunk = co_await readChunk(out);
        if (chunk.empty()) break;
        bytes += chunk;
        // With 1,048,576 bytes kept and a chunk of 65,536 added, the oldest 65,536 are dropped.
        // The cut may fall inside a character, so validUtf8 runs over the bytes once reading is
        // done.
        if (bytes.size() > keptBytes) bytes.erase(0, bytes.size() - keptBytes);
    }
    // The end of the output does not prove that the client has exited, and GLib allows the status
    // queries below only after a finished wait.
    co_await waitForExit(process.p);

    int status = 0;
    // The exit status may be asked for only after a normal exit. A client ended by a signal
    // reports the signal's number instead, which is never 0 and so cannot pass for success.
    if (g_subprocess_get_if_exited(process.p)) status = g_subprocess_get_exit_status(process.p);
    else if (g_subprocess_get_if_signaled(process.p)) status = g_subprocess_get_term_sig(process.p);
    co_return Outcome{validUtf8(bytes), status};
}

}  // namespace kv::VaskTools
