// Waiting until a page has become quiet after an action.
#include <chrono>

#include "core/tab.h"
#include "tools/page_tools.h"

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;

constexpr double navigationWatchSeconds = 1.2;
constexpr double quickLoadLimit = 8;
constexpr double loadLimit = 15;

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
        const Date began = Date::now();
        while (!viewLoading(*tab) && viewAddress(*tab) == start &&
               Date::now().secondsSince(began) < navigationWatchSeconds)
            co_await sleepFor(100ms);
    }
    const double limit = quick ? quickLoadLimit : loadLimit;
    const Date began = Date::now();
    while (viewLoading(*tab) && Date::now().secondsSince(began) < limit) co_await sleepFor(150ms);
    co_await sleepFor(250ms);
}

}  // namespace kv::Tools
