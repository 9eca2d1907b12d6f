#include "tools/wait_for_tool.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "mcp/tool_results.h"
#include "tools/js.h"
#include "tools/page_deadline.h"
#include "tools/script_runner.h"
#include "tools/tool_args.h"

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;
// A step of the wall clock must neither stretch nor cut the wait.
using Clock = std::chrono::steady_clock;

constexpr double defaultLimit = 10;
constexpr double longestLimit = 20;
constexpr auto pollInterval = 400ms;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The limit as a whole number for the answer; one far below zero has no
// 64-bit form and is named by the smallest one.
std::int64_t wholeSeconds(double limit) {
    constexpr double lowest = -9.2233720368547758e18;  // -2^63, exact
    return std::int64_t(std::max(std::trunc(limit), lowest));
}

}  // namespace

std::string tenths(double seconds) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(buffer, end) : "0.0";
}

Task<Json> waitFor(Call call, std::shared_ptr<BrowserTab> tab) {
    const std::string text = stringArg(call.args, "text").value_or("");
    const auto timeout = numberArg(call.args, "timeout");
    const double limit = std::min(longestLimit, timeout && std::isfinite(*timeout) ? *timeout : defaultLimit);

    const auto start = Clock::now();
    while (secondsSince(start) < limit) {
        bool there = false;
        try {
            there = co_await js(tab, JS::contains(text)) == "true";
        } catch (const PageReplaced&) {
            // The next question goes to the new page.
        }
        if (there) co_return txt("„" + text + "“ ist da (nach " + tenths(secondsSince(start)) + " s).");
        co_await sleepFor(pollInterval);
    }
    co_return txt("„" + text + "“ ist nach " + std::to_string(wholeSeconds(limit)) + " s nicht erschienen.");
}

}  // namespace kv::Tools
