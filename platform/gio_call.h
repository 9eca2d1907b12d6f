// Awaiting GIO-style asynchronous calls (start with a callback, finish in it)
// from a coroutine, with a deadline that cancels the call.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>

#include "base/task.h"

namespace kv {

// Owns a reference to a GObject.
struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// A cancellable that is cancelled when the time is up. Destroying it before
// then removes the timer.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    bool expired() const { return g_cancellable_is_cancelled(cancellable_); }

private:
    GCancellable* cancellable_;
    guint timer_ = 0;
};

// co_await gioCall<T>(cancellable, start, finish): start(callback, data)
// begins the call; finish(source, result) runs inside the callback (where the
// result is valid) and gives the value the coroutine resumes with, on the main
// thread. When the cancellable is cancelled first, the coroutine resumes at
// once with T{} (the failure value), even if the call never comes back.
template <class T>
CallbackAwaiter<T> gioCall(GCancellable* cancellable, std::function<void(GAsyncReadyCallback, gpointer)> start,
                           std::function<T(GObject*, GAsyncResult*)> finish) {
    return awaitCallback<T>([cancellable, start = std::move(start),
                             finish = std::move(finish)](std::function<void(T)> resolve) {
        struct Context {
            std::function<T(GObject*, GAsyncResult*)> finish;
            std::function<void(T)> resolve;
        };
        if (cancellable) {
            using Resolve = std::function<void(T)>;
            g_cancellable_connect(
                cancellable,
                G_CALLBACK(+[](GCancellable*, gpointer data) { (*static_cast<Resolve*>(data))(T{}); }),
                new Resolve(resolve), +[](gpointer data) { delete static_cast<Resolve*>(data); });
        }
        auto* context = new Context{finish, std::move(resolve)};
        start(
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Context> c(static_cast<Context*>(data));
                c->resolve(c->finish(source, result));
            },
            context);
    });
}

}  // namespace kv
