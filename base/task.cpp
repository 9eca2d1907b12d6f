/*
 * Connects coroutines to the GLib main loop. Work is copied to the heap as a std::function and
 * handed to GLib as an idle or timeout source, which runs it once and then frees it. Errors of
 * detached tasks go to one process-wide handler, or to stderr when none is set.
 */
#include "base/task.h"

#include <glib.h>
#include <glibmm/error.h>

#include <cstdio>
#include <thread>

namespace kv {
namespace {

// Static initialisation runs on the thread that starts the program.
const std::thread::id mainThreadId = std::this_thread::get_id();

std::mutex handlerMutex;
std::function<void(std::exception_ptr)> unhandledHandler;

gboolean runFunction(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    (*fn)();
    // Removing the source makes it one-shot; GLib then calls deleteFunction, which frees the
    // function.
    return G_SOURCE_REMOVE;
}

void deleteFunction(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == mainThreadId; }

void postToMain(std::function<void()> fn) {
    // The default priority ranks this above ordinary idle work, which would otherwise wait behind
    // other events.
    g_idle_add_full(G_PRIORITY_DEFAULT, runFunction, new std::function<void()>(std::move(fn)),
                    deleteFunction);
}

void setUnhandledTaskErrorHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard lock(handlerMutex);
    unhandledHandler = std::move(handler);
}

void reportUnhandledTaskError(std::exception_ptr error) {
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard lock(handlerMutex);
        // Copied so that the handler runs with the mutex released and may itself install another
        // handler.
        handler = unhandledHandler;
    }
    if (handler) {
        handler(error);
        return;
    }
    std::fprintf(stderr, "kalvorine: task ended with an error: %s\n", describeError(error).c_str());
}

std::string describeError(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined, so this test comes first.
    if (!error) return "no error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const Glib::Error& e) {
        // GTK's own failures (a CSS parse, a file, D-Bus) are no std::exception.
        const char* domain = g_quark_to_string(e.domain());
        return std::string(e.what()) + " (" + (domain ? domain : "?") + " " + std::to_string(e.code()) + ")";
    } catch (const Glib::Exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> h) {
    // Only the handle is captured: the coroutine frame must still exist when the timer fires.
    detail::runAfter(duration, [h] { h.resume(); });
}

namespace detail {
void runAfter(std::chrono::milliseconds d, std::function<void()> fn) {
    // A negative duration cast to guint would become a very long wait; it counts as 0 instead.
    auto ms = d.count() < 0 ? 0 : d.count();
    g_timeout_add_full(G_PRIORITY_DEFAULT, guint(ms), runFunction,
                       new std::function<void()>(std::move(fn)), deleteFunction);
}
}  // namespace detail

// Each iteration blocks until a source is ready, so whatever makes done() true must also wake the
// main context.
void iterateMainContextUntil(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace kv
