// Waiting until a page has become quiet after an action.
#include <chrono>

#include "core/tab.h"
#include "tools/page_tools.h"

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;
// Limits are measured on the monotonic clock: a step of the wall clock must
// not stretch or cut a wait.
using Clock = std::chrono::steady_clock;

constexpr auto navigationWatch = 1200ms;
constexpr auto quickLoadLimit = 8s;

std::optional<std::string> viewAddress(const BrowserTab& tab) {
    auto* view = tab.webView();
    if (!view) return std::nullopt;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri) return std::nullopt;
    return std::string(uri);
}

bool viewLoading(const BrowserTab& tab) {
    auto* view = tab.webView();
    return view && webkit_web_view_is_loading(view);
}

}  // namespace

Task<void> settle(std::shared_ptr<BrowserTab> tab, bool quick) {
    const auto start = viewAddress(*tab);
    co_await sleepFor(250ms);
    if (quick) {
        const auto began = Clock::now();
        while (!viewLoading(*tab) && viewAddress(*tab) == start && Clock::now() - began < navigationWatch)
            co_await sleepFor(100ms);
    }
    const std::chrono::seconds limit = quick ? quickLoadLimit : settleLimit;
    const auto began = Clock::now();
    while (viewLoading(*tab) && Clock::now() - began < limit) co_await sleepFor(150ms);
    co_await sleepFor(250ms);
}

}  // namespace kv::Tools
