/*
 * Runs one child process through GLib and turns its asynchronous pipe traffic into handler calls.
 * After start, each output pipe keeps one read pending, input passes through a queue with one
 * write pending, and a separate wait delivers the exit status. Exit and both pipe ends meet in
 * maybeReportEnd; reportEnd then cancels what is pending and makes the final call. Each pending
 * operation holds a shared_ptr to the object, and self_ holds another until the report, so a
 * callback cannot find it destroyed even when the caller has dropped its own pointer.
 */
#include "agents/cli_child.h"

#include <glib/gstdio.h>

#include <csignal>
#include <mutex>

#include "base/text.h"
#include "platform/file_handles.h"

namespace kv {
namespace {

constexpr gsize readSize = 256 * 1024;
// How long output may still arrive after the exit before the end is reported
// anyway (a grandchild may hold a pipe open).
constexpr guint endGraceMs = 2000;

// Length of the text without a UTF-8 sequence that the end cuts short.
std::size_t completeLength(std::string_view s) {
    // Steps back over at most three continuation bytes to the last lead byte and compares the
    // length it announces with the bytes present. For "a" E2 82, the lead E2 is found at back = 2
    // but needs 3, so the result is 3 - 2 = 1 and the two bytes wait for the next chunk. With AC
    // appended, back = 3 meets the need and all 4 bytes count.
    std::size_t n = s.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        auto c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80) continue;
        std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? n - back : n;
    }
    // Empty text, or three trailing continuation bytes without a lead byte among them, is not held
    // back, so malformed input cannot pile up.
    return n;
}

template <class T>
T* refd(T* object) {
    return object ? static_cast<T*>(g_object_ref(object)) : nullptr;
}

}  // namespace

std::shared_ptr<CliChild> CliChild::start(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& environment,
                                          const std::filesystem::path& workingFolder,
                                          std::optional<std::filesystem::path> ownedFile, Handlers handlers) {
    // Writing to a child that has gone must be an error, not the end of the program.
    static std::once_flag noSigpipe;
    std::call_once(noSigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });

    // Both arrays only point into the caller's strings and end with a null pointer, as the exec
    // convention requires; they must outlive the spawn call.
    std::vector<const char*> args, env;
    for (const auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    for (const auto& e : environment) env.push_back(e.c_str());
    env.push_back(nullptr);

    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
    // Replaces the whole environment, so the child inherits no variable that is not listed.
    g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(env.data()));
    g_subprocess_launcher_set_cwd(launcher, workingFolder.c_str());
    // The setup function runs in the child between fork and exec, so what it changes does not
    // affect this process.
    g_subprocess_launcher_set_child_setup(launcher, restoreGivenFileHandleLimit, nullptr, nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
    g_object_unref(launcher);
    if (!process) {
        // Built before g_error_free, because the domain, code and message are read from the error.
        // No object exists yet to remove the owned file, so that happens here before the throw.
        LaunchError failure(g_quark_to_string(error->domain), error->code, error->message);
        g_error_free(error);
        if (ownedFile) g_remove(ownedFile->c_str());
        throw failure;
    }

    auto child = std::shared_ptr<CliChild>(new CliChild());
    child->process_ = process;
    // The subprocess owns its pipe streams and the getters lend them without a reference; refd
    // takes one that the destructor or closeInput gives back.
    child->stdin_ = refd(g_subprocess_get_stdin_pipe(process));
    child->out_.stream = refd(g_subprocess_get_stdout_pipe(process));
    child->err_.stream = refd(g_subprocess_get_stderr_pipe(process));
    child->err_.isError = true;
    child->cancellable_ = g_cancellable_new();
    child->ownedFile_ = std::move(ownedFile);
    child->handlers_ = std::move(handlers);
    // A deliberate cycle: it keeps the child alive without outside owners until reportEnd moves
    // the pointer out.
    child->self_ = child;

    // The wait gets no cancellable, so cancelling the pipe operations never loses the exit status.
    // The status is the exit code after a normal exit, or the signal number, such as 15 after
    // SIGTERM.
    g_subprocess_wait_async(process, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<CliChild>> holder(static_cast<std::shared_ptr<CliChild>*>(data));
        auto* p = G_SUBPROCESS(source);
        g_subprocess_wait_finish(p, result, nullptr);
        int status = g_subprocess_get_if_exited(p)     ? g_subprocess_get_exit_status(p)
                     : g_subprocess_get_if_signaled(p) ? g_subprocess_get_term_sig(p)
                                                       : 0;
        (*holder)->onExited(status);
    }, new std::shared_ptr<CliChild>(child));
    child->read(child->out_);
    child->read(child->err_);
    return child;
}

CliChild::~CliChild() {
    if (endTimer_) g_source_remove(endTimer_);
    if (cancellable_) g_cancellable_cancel(cancellable_);
    // Still open here when the end was reported during a write. That write's callback owned a
    // reference to this object, so none can be in progress now.
    if (stdin_) {
        g_output_stream_close(stdin_, nullptr, nullptr);
        g_object_unref(stdin_);
    }
    if (out_.stream) g_object_unref(out_.stream);
    if (err_.stream) g_object_unref(err_.stream);
    if (cancellable_) g_object_unref(cancellable_);
    if (process_) g_object_unref(process_);
}

// Starts a single read; onRead starts the next. The context's shared_ptr also keeps the Pipe
// pointer valid, since the pipe is a member of the child.
void CliChild::read(Pipe& pipe) {
    struct Context {
        std::shared_ptr<CliChild> child;
        Pipe* pipe;
    };
    g_input_stream_read_bytes_async(
        pipe.stream, readSize, G_PRIORITY_DEFAULT, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Context> context(static_cast<Context*>(data));
            GError* error = nullptr;
            GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
            // A read error other than cancellation counts as the end of the pipe; otherwise the
            // end report would have to wait for the grace timer.
            if (!bytes) {
                bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                g_error_free(error);
                if (cancelled) return;  // the end has been reported
            }
            context->child->onRead(*context->pipe, bytes, !bytes || g_bytes_get_size(bytes) == 0);
            if (bytes) g_bytes_unref(bytes);
        },
        new Context{shared_from_this(), &pipe});
}

void CliChild::onRead(Pipe& pipe, GBytes* bytes, bool atEnd) {
    // A read that finished before the cancellation can still be delivered afterwards; its bytes
    // are dropped to keep the end report last.
    if (reported_) return;
    if (atEnd) {
        pipe.atEnd = true;
        // Flushes a cut sequence first, because maybeReportEnd may make the final call right away.
        if (pipe.isError) deliverErrorText({}, true);
        maybeReportEnd();
        return;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string_view chunk(data, size);
    if (pipe.isError)
        deliverErrorText(chunk, false);
    else if (handlers_.output)
        handlers_.output(chunk);
    // Asked for only after the handler has returned, so chunks of one pipe arrive in order and one
    // at a time.
    if (!reported_) read(pipe);
}

void CliChild::deliverErrorText(std::string_view bytes, bool atEnd) {
    errPending_.append(bytes);
    // At the end nothing can complete a cut sequence any more, so the remainder is passed to
    // validUtf8 as it is. With nothing pending, no empty text is reported.
    std::size_t complete = atEnd ? errPending_.size() : completeLength(errPending_);
    if (complete == 0) return;
    std::string text = validUtf8(std::string_view(errPending_).substr(0, complete));
    errPending_.erase(0, complete);
    if (handlers_.errorText) handlers_.errorText(std::move(text));
}

void CliChild::write(std::string bytes) {
    // Bytes offered after the input was closed, or while it waits to close, are dropped without a
    // report.
    if (!stdin_ || closeWhenWritten_) return;
    queue_.push_back(std::move(bytes));
    if (!writing_) writeNext();
}

void CliChild::writeNext() {
    if (queue_.empty()) {
        if (closeWhenWritten_) closeInput();
        return;
    }
    writing_ = true;
    // GLib reads straight from this string until the callback, so it stays at the front until
    // onWritten pops it. Adding or removing at the back of a deque leaves the front element in
    // place.
    const std::string& front = queue_.front();
    g_output_stream_write_all_async(
        stdin_, front.data(), front.size(), G_PRIORITY_DEFAULT, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<CliChild>> holder(static_cast<std::shared_ptr<CliChild>*>(data));
            GError* error = nullptr;
            bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
            bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            std::string failure = error ? error->message : "";
            if (error) g_error_free(error);
            // Cancellation comes from reportEnd or the destructor, so it is not reported as an
            // input failure.
            if (cancelled) return;
            (*holder)->onWritten(ok, std::move(failure));
        },
        new std::shared_ptr<CliChild>(shared_from_this()));
}

void CliChild::onWritten(bool ok, std::string failure) {
    writing_ = false;
    if (!queue_.empty()) queue_.pop_front();
    if (ok) {
        writeNext();
        return;
    }
    if (handlers_.inputFailed) handlers_.inputFailed(std::move(failure));
    // The child no longer reads its input (it has gone, or closed it): it is
    // asked to end, and its end tells the conversation what happened.
    queue_.clear();
    // Cleared together with the queue so that closeInput closes at once; writing_ is already false
    // here.
    closeWhenWritten_ = false;
    closeInput();
    if (!exited_) g_subprocess_send_signal(process_, SIGTERM);
}

void CliChild::closeInput() {
    if (!stdin_) return;
    // With A in progress and B and C queued, B and C are dropped; once A is written, onWritten
    // pops it and writeNext finds an empty queue and closes.
    if (writing_) {
        // The buffer of the write in progress must live until it completes.
        while (queue_.size() > 1) queue_.pop_back();
        closeWhenWritten_ = true;
        return;
    }
    queue_.clear();
    closeWhenWritten_ = false;
    g_output_stream_close(stdin_, nullptr, nullptr);
    g_object_unref(stdin_);
    stdin_ = nullptr;
}

void CliChild::terminate() {
    if (!exited_) g_subprocess_send_signal(process_, SIGTERM);
    removeOwnedFile();
}

void CliChild::onExited(int status) {
    exited_ = true;
    status_ = status;
    // Tried first, so no timer is started when both pipes have already ended. If a grandchild
    // still holds one open, the report comes after 2000 ms at the latest.
    maybeReportEnd();
    if (reported_ || endTimer_) return;
    endTimer_ = g_timeout_add(endGraceMs, [](gpointer data) -> gboolean {
        auto* child = static_cast<CliChild*>(data);
        // Cleared before reportEnd, which would otherwise remove the source that is running now;
        // returning G_SOURCE_REMOVE does that.
        child->endTimer_ = 0;
        child->reportEnd();
        return G_SOURCE_REMOVE;
    }, this);  // self_ keeps the child alive until reportEnd, which removes the timer
}

void CliChild::maybeReportEnd() {
    if (exited_ && out_.atEnd && err_.atEnd) reportEnd();
}

void CliChild::reportEnd() {
    if (reported_) return;
    reported_ = true;
    if (endTimer_) {
        g_source_remove(endTimer_);
        endTimer_ = 0;
    }
    // The grace time ran out with stderr still open, so a held-back partial sequence is delivered
    // before the end.
    if (!err_.atEnd) deliverErrorText({}, true);
    // Pending reads and writes now complete as cancelled, and their callbacks release their
    // references to the child.
    g_cancellable_cancel(cancellable_);
    removeOwnedFile();
    if (stdin_ && !writing_) closeInput();
    // Breaks the cycle, while the local pointer keeps the object alive until the handler returns,
    // even if the handler drops the last outside reference.
    auto keep = std::move(self_);
    if (handlers_.ended) handlers_.ended(status_);
}

void CliChild::removeOwnedFile() {
    if (!ownedFile_) return;
    g_remove(ownedFile_->c_str());
    // Makes a second call do nothing, as when terminate is followed by reportEnd.
    ownedFile_.reset();
}

}  // namespace kv
