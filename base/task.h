// Coroutine tasks that run on the GLib main context.
//
// A Task<T> is lazy: it starts when it is awaited or handed to spawn(). Every
// coroutine of the program runs on the main thread; awaitables that complete
// on another thread hand the resumption to the main context.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kv {

// Runs fn on the main context at its next iteration (thread-safe, never inline).
void postToMain(std::function<void()> fn);
bool isMainThread();

// Called with the error of a spawned task that ended by an exception.
void setUnhandledTaskErrorHandler(std::function<void(std::exception_ptr)> handler);
void reportUnhandledTaskError(std::exception_ptr error);
// The reason an error gives: a std::exception's what(), a Glib::Error's
// message with its domain and code.
std::string describeError(std::exception_ptr error);

template <class T = void>
class Task;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    bool detached = false;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto& p = h.promise();
            if (p.continuation) return p.continuation;
            if (p.detached) {
                if (p.error) reportUnhandledTaskError(p.error);
                h.destroy();
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };

    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    bool valid() const { return bool(h_); }

    auto operator co_await() && noexcept {
        struct Awaiter {
            Handle h;
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> cont) noexcept {
                h.promise().continuation = cont;
                return h;
            }
            T await_resume() { return h.promise().take(); }
        };
        return Awaiter{h_};
    }

    // Starts the task without anyone awaiting it; its frame frees itself at the end.
    void detachAndStart() && {
        auto h = std::exchange(h_, {});
        h.promise().detached = true;
        h.resume();
    }

private:
    Handle h_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// Fire and forget. The task starts at once and runs until its first suspension.
inline void spawn(Task<void> task) { std::move(task).detachAndStart(); }

// Fire and forget a callable that returns a Task; the callable (and what it
// captured) lives in the coroutine frame until the task ends.
template <class F>
    requires std::is_invocable_v<F&>
void spawn(F fn) {
    spawn([](F f) -> Task<void> { co_await f(); }(std::move(fn)));
}

// Pause on the main context (monotonic clock).
struct SleepAwaiter {
    std::chrono::milliseconds duration;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}
};
inline SleepAwaiter sleepFor(std::chrono::milliseconds d) { return SleepAwaiter{d}; }

// Hop to the main thread; a no-op when already there.
struct MainThreadAwaiter {
    bool await_ready() const noexcept { return isMainThread(); }
    void await_suspend(std::coroutine_handle<> h) {
        postToMain([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
inline MainThreadAwaiter resumeOnMain() { return {}; }

// Yields once to the main loop, so that pending events run first.
struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        postToMain([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
inline YieldAwaiter yieldToMain() { return {}; }

// Adapts a callback API. start(resolve) begins the operation; resolve(value)
// may be called once, synchronously or later, on any thread. The awaiting
// coroutine resumes on the main thread.
template <class T>
class CallbackAwaiter {
public:
    using Resolve = std::function<void(T)>;
    explicit CallbackAwaiter(std::function<void(Resolve)> start)
        : start_(std::move(start)), state_(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> h) {
        auto state = state_;
        start_([state](T value) {
            std::unique_lock lock(state->mutex);
            if (state->value) return;  // resolved twice: the first value counts
            state->value.emplace(std::move(value));
            if (auto waiting = std::exchange(state->handle, {})) {
                lock.unlock();
                postToMain([waiting] { waiting.resume(); });
            }
        });
        std::lock_guard lock(state->mutex);
        if (state->value) return false;
        state->handle = h;
        return true;
    }
    T await_resume() { return std::move(*state_->value); }

private:
    struct State {
        std::mutex mutex;
        std::optional<T> value;
        std::coroutine_handle<> handle;
    };
    std::function<void(Resolve)> start_;
    std::shared_ptr<State> state_;
};

template <class T>
CallbackAwaiter<T> awaitCallback(std::function<void(std::function<void(T)>)> start) {
    return CallbackAwaiter<T>(std::move(start));
}

// A one-shot value that many may wait for: set once (or failed once) from any
// thread; waiters on the main thread resume there, other threads may block.
template <class T>
class Waiter {
public:
    Waiter() = default;
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Returns false when the waiter was already settled.
    bool set(T value) {
        return settle([&] { value_.emplace(std::move(value)); });
    }
    bool fail(std::exception_ptr error) {
        return settle([&] { error_ = error; });
    }
    bool settled() const {
        std::lock_guard lock(mutex_);
        return value_ || error_;
    }
    // The value when it has been set; rethrows the error when it failed.
    std::optional<T> peek() const {
        std::lock_guard lock(mutex_);
        if (error_) std::rethrow_exception(error_);
        return value_;
    }

    // co_await waiter.wait(): the value, or the error rethrown.
    auto wait() { return WaitAwaiter{{this, std::nullopt}}; }
    // co_await waiter.waitFor(d): as wait(), but std::nullopt after d.
    auto waitFor(std::chrono::milliseconds d) { return WaitForAwaiter{{this, d}}; }

    // Blocking wait for threads other than the main thread.
    T get() const {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return value_ || error_; });
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }

private:
    struct Node {
        std::coroutine_handle<> handle;
        std::atomic<bool> timedOut{false};
        std::atomic<bool> done{false};
    };

    struct AwaiterBase {
        Waiter* w;
        std::optional<std::chrono::milliseconds> timeout;
        std::shared_ptr<Node> node = std::make_shared<Node>();

        bool await_ready() const { return w->settled(); }
        bool await_suspend(std::coroutine_handle<> h) {
            std::lock_guard lock(w->mutex_);
            if (w->value_ || w->error_) return false;
            node->handle = h;
            w->nodes_.push_back(node);
            if (timeout) armTimeout(node, *timeout);
            return true;
        }
        std::optional<T> result() {
            std::lock_guard lock(w->mutex_);
            if (node->timedOut) return std::nullopt;
            if (w->error_) std::rethrow_exception(w->error_);
            return *w->value_;
        }
    };
    struct WaitAwaiter : AwaiterBase {
        T await_resume() { return *this->result(); }
    };
    struct WaitForAwaiter : AwaiterBase {
        std::optional<T> await_resume() { return this->result(); }
    };

    static void armTimeout(std::shared_ptr<Node> node, std::chrono::milliseconds d);

    template <class F>
    bool settle(F store) {
        std::vector<std::shared_ptr<Node>> nodes;
        {
            std::lock_guard lock(mutex_);
            if (value_ || error_) return false;
            store();
            nodes.swap(nodes_);
            for (auto& n : nodes) n->done = true;
        }
        cv_.notify_all();
        for (auto& n : nodes) {
            if (n->timedOut) continue;
            auto h = n->handle;
            postToMain([n, h] {
                if (!n->timedOut) h.resume();
            });
        }
        return true;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::optional<T> value_;
    std::exception_ptr error_;
    std::vector<std::shared_ptr<Node>> nodes_;
};

namespace detail {
// Calls fn on the main context after d (monotonic clock).
void runAfter(std::chrono::milliseconds d, std::function<void()> fn);
}

template <class T>
void Waiter<T>::armTimeout(std::shared_ptr<Node> node, std::chrono::milliseconds d) {
    detail::runAfter(d, [node] {
        // Runs on the main thread, as do the resumptions posted by settle().
        if (node->done || node->timedOut) return;
        node->timedOut = true;
        node->handle.resume();
    });
}

// Runs work on a thread of its own and resumes on the main thread with its
// value, or its exception rethrown: for work that would hold up the main
// loop. The work touches nothing of the main thread's.
template <class T>
Task<T> aside(std::function<T()> work) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // A named awaiter: GCC 12 destroys a capturing temporary inside co_await twice.
    auto done = awaitCallback<std::shared_ptr<Outcome>>(
        [work = std::move(work)](std::function<void(std::shared_ptr<Outcome>)> resolve) {
            std::thread([work, resolve] {
                auto outcome = std::make_shared<Outcome>();
                try {
                    outcome->value.emplace(work());
                } catch (...) {
                    outcome->error = std::current_exception();
                }
                resolve(outcome);
            }).detach();
        });
    auto outcome = co_await done;
    if (outcome->error) std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

// Runs the main context until the task has finished; for tests and tools that
// need a result synchronously on the main thread.
template <class T>
T runSync(Task<T> task);

void iterateMainContextUntil(const std::function<bool()>& done);

template <class T>
T runSync(Task<T> task) {
    struct Box {
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    };
    auto box = std::make_shared<Box>();
    spawn([](Task<T> t, std::shared_ptr<Box> b) -> Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                b->value.emplace(true);
            } else {
                b->value.emplace(co_await std::move(t));
            }
        } catch (...) {
            b->error = std::current_exception();
        }
        b->done = true;
    }(std::move(task), box));
    iterateMainContextUntil([&] { return box->done; });
    if (box->error) std::rethrow_exception(box->error);
    if constexpr (!std::is_void_v<T>) return std::move(*box->value);
}

}  // namespace kv
