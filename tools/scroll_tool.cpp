#include "tools/scroll_tool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/agent_pointer.h"
#include "tools/element_target.h"
#include "tools/input.h"
#include "tools/input_events.h"
#include "tools/js.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/script_runner.h"
#include "tools/tool_args.h"
#include "tools/view_size.h"

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;

constexpr auto wheelSettle = 350ms;
constexpr auto followPause = 50ms;
constexpr int followPolls = 30;
constexpr double stepShare = 0.8;      // of the visible height
constexpr double stepWithoutHeight = 640;

// A number of the viewport answer, when it has a usable one.
std::optional<double> field(const Json& viewport, const char* key) {
    auto it = viewport.find(key);
    if (it == viewport.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

double offset(const Json& viewport) { return field(viewport, "y").value_or(0); }
double range(const Json& viewport) { return std::max(0.0, field(viewport, "max").value_or(0)); }

// The signed distance in CSS pixels the direction asks for.
double distance(const Json& args, const Json& viewport) {
    const std::string direction = stringArg(args, "direction").value_or("down");
    if (direction == "top") return -(offset(viewport) + 10);
    if (direction == "bottom") return range(viewport) + 10;
    const auto vh = field(viewport, "vh");
    const double step = vh ? stepShare * *vh : stepWithoutHeight;
    auto amount = numberArg(args, "amount");
    if (amount && !std::isfinite(*amount)) amount.reset();
    double dy = amount.value_or(step);
    // No page scrolls further than its whole length plus one screen; a
    // larger distance would only mean more wheel steps for nothing.
    const double limit = range(viewport) + std::max(0.0, vh.value_or(0)) + 10;
    dy = std::clamp(dy, -limit, limit);
    return direction == "up" ? -dy : dy;
}

// A distance or position as a whole number; one beyond the 64-bit range (no
// page has one) stands at the range's end.
std::int64_t wholeNumber(double v) {
    constexpr double limit = 9.2233720368547748e18;  // the largest double below 2^63
    return std::int64_t(std::clamp(std::trunc(v), -limit, limit));
}

std::string whole(double v) { return std::to_string(wholeNumber(v)); }

Task<Json> toElement(Call call, std::shared_ptr<BrowserTab> tab, WebKitWebView* view, std::int64_t n) {
    // Only the number: the point never comes from image coordinates.
    Json only = Json::object();
    only["element"] = n;
    const Target target = co_await point(std::move(only), tab, "");
    co_await showPointer(tab, view, target.point);
    co_return co_await actionResult(std::move(call), tab, "Zu „" + target.label + "“ gescrollt");
}

}  // namespace

Task<Json> scroll(Call call, std::shared_ptr<BrowserTab> tab) {
    auto* view = liveView(*tab);
    const Input::detail::ViewHold hold(view);
    if (const auto n = elementArg(call.args, "element")) co_return co_await toElement(std::move(call), tab, view, *n);

    const Json first = co_await json(tab, JS::viewportScript());
    const auto vw = field(first, "vw");
    const auto size = viewSize(view);
    const double scale = size && vw && *vw > 0 ? size->width / *vw : 1.0;
    const double dy = distance(call.args, first);
    const PagePoint centre = size ? PagePoint{size->width / 2, size->height / 2} : PagePoint{};
    co_await Input::scroll(view, centre, dy * scale);
    co_await sleepFor(wheelSettle);

    Json last = co_await json(tab, JS::viewportScript());
    // The engine animates wheel scrolls and may still be on its way: a page
    // that has moved is followed until it rests.
    for (int i = 0; i < followPolls && offset(last) != offset(first); ++i) {
        co_await sleepFor(followPause);
        Json next = co_await json(tab, JS::viewportScript());
        const bool resting = offset(next) == offset(last);
        last = std::move(next);
        if (resting) break;
    }
    if (offset(last) == offset(first) && dy != 0) {
        // The wheel went nowhere, as on pages that swallow its events.
        co_await js(tab, JS::scrollBy(wholeNumber(dy)));
        last = co_await json(tab, JS::viewportScript());
    }
    co_return co_await actionResult(std::move(call), tab,
                                "Position " + whole(offset(last)) + " von " + whole(range(last)) + " px");
}

}  // namespace kv::Tools
