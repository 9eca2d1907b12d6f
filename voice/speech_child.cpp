/*
 * Runs one child process through GIO's asynchronous calls. launch starts two chains, a wait for
 * the exit and a read that renews itself; whichever finishes first calls end(), which reports
 * once. Lines given to write queue up in lines_, and writeNext sends them one at a time, each
 * completion starting the next. The callbacks hold the object weakly and take a strong pointer
 * while they work, so one that arrives after the object's destruction does nothing.
 */
#include "voice/speech_child.h"

#include <gio/gio.h>

#include <csignal>
#include <mutex>

#include "platform/file_handles.h"

namespace kv {
namespace {

constexpr gsize readSize = 64 * 1024;

// Async callbacks hold the child weakly; the box goes with the callback.
using Weak = std::weak_ptr<SpeechChild>;

}  // namespace

std::shared_ptr<SpeechChild> SpeechChild::launch(const std::vector<std::string>& argv,
                                                 const std::filesystem::path& folder, Handlers handlers) {
    static std::once_flag noSigpipe;  // writing to a child that is gone is an error, not the end of us
    std::call_once(noSigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(GSubprocessFlags(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_set_cwd(launcher, folder.c_str());
    g_subprocess_launcher_unsetenv(launcher, "PYTHONPATH");
    // This runs in the child between fork and exec, so its effect is limited to the child.
    g_subprocess_launcher_set_child_setup(launcher, restoreGivenFileHandleLimit, nullptr, nullptr);
    std::vector<const char*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    // The argument list must end with a null pointer. The others point into argv, which outlives
    // the spawn call.
    args.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
    g_object_unref(launcher);
    if (!process) {
        g_clear_error(&error);
        return nullptr;
    }
    std::shared_ptr<SpeechChild> child(new SpeechChild());
    child->process_ = process;
    child->cancellable_ = g_cancellable_new();
    child->handlers_ = std::move(handlers);
    g_subprocess_wait_async(
        process, child->cancellable_,
        [](GObject*, GAsyncResult*, gpointer data) {
            std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
            if (auto self = weak->lock()) self->end();
        },
        new Weak(child));
    // Reading starts here and not in the constructor, because weak_from_this works only once a
    // shared_ptr owns the object.
    child->readMore();
    return child;
}

// Cancelled operations still call back later, with an error, and then find the weak pointer empty.
// The process itself gets no signal here; that is left to terminate() and end().
SpeechChild::~SpeechChild() {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    g_object_unref(process_);
}

void SpeechChild::readMore() {
    g_input_stream_read_bytes_async(
        g_subprocess_get_stdout_pipe(process_), readSize, G_PRIORITY_DEFAULT, cancellable_,
        [](GObject* stream, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
            // The result is fetched even when the object is gone, since the bytes would leak
            // otherwise.
            GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, nullptr);
            auto self = weak->lock();
            if (!self) {
                if (bytes) g_bytes_unref(bytes);
                return;
            }
            gsize size = 0;
            const char* chunk = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
            if (size > 0) {
                std::string copy(chunk, size);
                g_bytes_unref(bytes);
                // The next read is started before the handler runs; self keeps the object alive
                // even if the handler lets go of the child.
                self->readMore();
                if (self->handlers_.output) self->handlers_.output(copy);
                return;
            }
            if (bytes) g_bytes_unref(bytes);
            self->end();  // end of output, or a read error: no reply comes any more
        },
        new Weak(weak_from_this()));
}

void SpeechChild::write(std::int64_t id, std::string text, std::string line) {
    lines_.push_back({id, std::move(text), std::move(line)});
    writeNext();
}

void SpeechChild::writeNext() {
    if (writing_ || lines_.empty()) return;
    // With the input closed, each waiting line goes back through writeFailed. The list is emptied
    // first, so a handler that calls write() does not meet the old lines again.
    if (!inputOpen_) {
        auto failed = std::move(lines_);
        lines_.clear();
        g_output_stream_close(g_subprocess_get_stdin_pipe(process_), nullptr, nullptr);
        for (const auto& l : failed)
            if (handlers_.writeFailed) handlers_.writeFailed(l.id, l.text);
        return;
    }
    writing_ = true;
    // GIO does not copy the bytes, so the line stays at the front of lines_ until the callback.
    // Lines appended meanwhile do not move it, as push_back on a deque leaves its elements in
    // place.
    const Line& line = lines_.front();
    g_output_stream_write_all_async(
        g_subprocess_get_stdin_pipe(process_), line.bytes.data(), line.bytes.size(), G_PRIORITY_DEFAULT,
        cancellable_,
        [](GObject* stream, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
            GError* error = nullptr;
            const bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error);
            g_clear_error(&error);
            auto self = weak->lock();
            if (!self) return;
            self->writing_ = false;
            // The line is taken out before its handler runs, which may queue more. After a failure
            // the next line is still tried, so each one reports its own result.
            Line line = std::move(self->lines_.front());
            self->lines_.pop_front();
            if (!ok && self->handlers_.writeFailed) self->handlers_.writeFailed(line.id, line.text);
            self->writeNext();
        },
        new Weak(weak_from_this()));
}

void SpeechChild::closeInput() {
    if (!inputOpen_) return;
    inputOpen_ = false;
    if (!writing_) g_output_stream_close(g_subprocess_get_stdin_pipe(process_), nullptr, nullptr);
}

void SpeechChild::terminate() {
    if (!ended_) g_subprocess_send_signal(process_, SIGTERM);
}

void SpeechChild::end() {
    if (ended_) return;
    // Set before the handler runs, so that running() is already false there and the second chain
    // returns at once.
    ended_ = true;
    // A child that closed its output but lives on is of no more use.
    g_subprocess_force_exit(process_);
    if (handlers_.ended) handlers_.ended();
}

}  // namespace kv
