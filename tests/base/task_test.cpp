#include "base/task.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kv;
using namespace std::chrono_literals;

namespace {

Task<int> answer() { co_return 42; }

Task<int> addAfterPause(int a, int b) {
    co_await sleepFor(5ms);
    co_return a + b;
}

Task<int> nested() {
    int x = co_await answer();
    int y = co_await addAfterPause(x, 1);
    co_return y;
}

Task<void> throws() {
    co_await sleepFor(1ms);
    throw std::runtime_error("kaputt");
}

}  // namespace

TEST(Task, ValuesFlowThroughNestedAwaits) { EXPECT_EQ(runSync(nested()), 43); }

TEST(Task, ExceptionsReachTheAwaiter) {
    EXPECT_THROW(runSync(throws()), std::runtime_error);
}

TEST(Task, SpawnRunsToTheFirstSuspensionAtOnce) {
    int steps = 0;
    bool finished = false;
    spawn([&]() -> Task<void> {
        ++steps;
        co_await sleepFor(1ms);
        ++steps;
        finished = true;
    });
    EXPECT_EQ(steps, 1);
    iterateMainContextUntil([&] { return finished; });
    EXPECT_EQ(steps, 2);
}

TEST(Task, SpawnedCallableKeepsItsCapturesAlive) {
    auto shared = std::make_shared<int>(7);
    std::weak_ptr<int> weak = shared;
    int seen = 0;
    spawn([shared = std::move(shared), &seen]() -> Task<void> {
        co_await sleepFor(2ms);
        seen = *shared;
    });
    EXPECT_FALSE(weak.expired());
    iterateMainContextUntil([&] { return seen != 0; });
    EXPECT_EQ(seen, 7);
    // The frame (and its captures) is freed when the task ends.
    EXPECT_TRUE(weak.expired());
}

TEST(Task, UnhandledErrorOfSpawnedTaskIsReported) {
    std::exception_ptr got;
    setUnhandledTaskErrorHandler([&](std::exception_ptr e) { got = e; });
    spawn(throws());
    iterateMainContextUntil([&] { return bool(got); });
    setUnhandledTaskErrorHandler(nullptr);
    EXPECT_THROW(std::rethrow_exception(got), std::runtime_error);
}

TEST(Task, ResumeOnMainFromAnotherThread) {
    auto task = []() -> Task<bool> {
        bool onMain = isMainThread();
        co_await awaitCallback<int>([](std::function<void(int)> resolve) {
            std::thread([resolve] { resolve(5); }).detach();
        });
        co_return onMain && isMainThread();
    };
    EXPECT_TRUE(runSync(task()));
}

TEST(Task, CallbackResolvedSynchronouslyDoesNotSuspend) {
    auto task = []() -> Task<int> {
        co_return co_await awaitCallback<int>([](std::function<void(int)> resolve) { resolve(9); });
    };
    EXPECT_EQ(runSync(task()), 9);
}

TEST(Waiter, ManyWaitersBeforeAndAfterTheValue) {
    Waiter<int> w;
    int sum = 0, done = 0;
    for (int i = 0; i < 2; ++i)
        spawn([&]() -> Task<void> {
            sum += co_await w.wait();
            ++done;
        });
    EXPECT_EQ(done, 0);
    std::thread([&] { w.set(10); }).join();
    iterateMainContextUntil([&] { return done == 2; });
    // One that comes later gets the value at once.
    spawn([&]() -> Task<void> {
        sum += co_await w.wait();
        ++done;
    });
    EXPECT_EQ(done, 3);
    EXPECT_EQ(sum, 30);
    EXPECT_FALSE(w.set(11));  // set once
    EXPECT_EQ(*w.peek(), 10);
}

TEST(Waiter, FailureIsRethrownToEveryWaiter) {
    Waiter<int> w;
    int failures = 0;
    for (int i = 0; i < 2; ++i)
        spawn([&]() -> Task<void> {
            try {
                co_await w.wait();
            } catch (const std::runtime_error&) {
                ++failures;
            }
        });
    w.fail(std::make_exception_ptr(std::runtime_error("kein Port")));
    iterateMainContextUntil([&] { return failures == 2; });
    EXPECT_THROW(w.get(), std::runtime_error);
}

TEST(Waiter, WaitForTimesOutAndLaterValueStillArrives) {
    Waiter<int> w;
    auto r = runSync([&]() -> Task<std::optional<int>> { co_return co_await w.waitFor(5ms); }());
    EXPECT_FALSE(r.has_value());
    w.set(3);
    auto r2 = runSync([&]() -> Task<std::optional<int>> { co_return co_await w.waitFor(1000ms); }());
    EXPECT_EQ(r2, 3);
}

TEST(Waiter, BlockingGetFromAnotherThread) {
    Waiter<std::string> w;
    std::string got;
    std::thread t([&] { got = w.get(); });
    w.set("bereit");
    t.join();
    EXPECT_EQ(got, "bereit");
}
