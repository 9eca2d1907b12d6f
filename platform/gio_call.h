// Awaiting GIO-style asynchronous calls (start with a callback, finish in it)
// from a coroutine.
#pragma once

#include <gio/gio.h>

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

// co_await gioCall<T>(start, finish): start(callback, data) begins the call;
// finish(source, result) runs inside the callback (where the result is valid)
// and gives the value the coroutine resumes with, on the main thread.
template <class T>
CallbackAwaiter<T> gioCall(std::function<void(GAsyncReadyCallback, gpointer)> start,
                           std::function<T(GObject*, GAsyncResult*)> finish) {
    return awaitCallback<T>([start = std::move(start), finish = std::move(finish)](std::function<void(T)> resolve) {
        struct Context {
            std::function<T(GObject*, GAsyncResult*)> finish;
            std::function<void(T)> resolve;
        };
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
