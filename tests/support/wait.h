// Waiting in tests that drive the main loop.
#pragma once

#include <chrono>
#include <functional>

namespace kv::test {

// Runs the main context until pred holds or the time is up; returns pred().
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Runs the main context for the given time.
void pump(std::chrono::milliseconds duration);

}  // namespace kv::test
