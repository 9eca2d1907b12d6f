/*
 * Turns a tool's arguments into a point of the tab's web view. An element number is resolved by a
 * script that answers with a box in CSS pixels, while x and y are first taken back from picture to
 * CSS pixels; both are then scaled to view points. Numbers from the page are read defensively,
 * with 0 for a missing one. The view is fetched anew after each script, because the tab may have
 * closed during the wait.
 */
#include "tools/element_target.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "mcp/tool_results.h"
#include "tools/js.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/script_runner.h"
#include "tools/tool_args.h"
#include "tools/view_size.h"

namespace kv::Tools {
namespace {

// Far beyond any view; keeps every coordinate a page or a model hands us
// finite and within what the input layer can pass on.
constexpr double farOut = 1e6;

// NaN needs its own test, since clamp would hand it through unchanged; infinities end at the
// limits.
double bounded(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -farOut, farOut); }

// A finite number of the answer, else 0.
double numberIn(const Json& answer, const char* key) {
    auto it = answer.find(key);
    if (it == answer.end() || !it->is_number()) return 0;
    double v = it->get<double>();
    return std::isfinite(v) ? bounded(v) : 0;
}

std::string textIn(const Json& answer, const char* key) {
    auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// View points per CSS pixel: the view's width over the page's viewport width.
double scaleOf(const Json& answer, WebKitWebView* view) {
    auto it = answer.find("vw");
    const double vw = it != answer.end() && it->is_number() ? it->get<double>() : 1.0;
    const auto size = viewSize(view);
    if (!size || !std::isfinite(vw) || vw <= 0) return 1.0;
    // A view 1200 points wide over a viewport of 800 CSS pixels gives 1.5.
    const double scale = size->width / vw;
    return std::isfinite(scale) ? scale : 1.0;
}

std::optional<std::int64_t> parseNumber(std::string_view text) {
    auto strip = [](char c) { return c == '[' || c == ']' || c == ' '; };
    while (!text.empty() && strip(text.front())) text.remove_prefix(1);
    while (!text.empty() && strip(text.back())) text.remove_suffix(1);
    // from_chars takes a minus but no plus, so the plus is removed here. "+-5" is refused, as it
    // would otherwise be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    std::int64_t n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be used up: "[12]" gives 12, "12a" nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::optional<double> coordinate(const Json& args, const std::string& key) {
    auto v = numberArg(args, key.c_str());
    return v && std::isfinite(*v) ? v : std::nullopt;
}

}  // namespace

std::optional<std::int64_t> elementArg(const Json& args, const std::string& key) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end()) return std::nullopt;
    const Json& v = *it;
    // Asked first because the integer test below also holds for unsigned values, and one above
    // INT64_MAX would turn negative there.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        return u <= std::uint64_t(INT64_MAX) ? std::optional(std::int64_t(u)) : std::nullopt;
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        // The limits are -2^63, which fits, and 2^63, which does not, hence the different
        // comparisons. Beyond them the cast would be undefined.
        if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
        return std::int64_t(d);
    }
    if (v.is_string()) return parseNumber(v.get_ref<const std::string&>());
    return std::nullopt;
}

Task<Target> point(Json args, std::shared_ptr<BrowserTab> tab, std::string prefix) {
    liveView(*tab);
    // An element number wins over x and y; one that cannot be read counts as absent, and the
    // coordinates are tried.
    if (auto n = elementArg(args, prefix + "element")) {
        const Json answer = co_await json(tab, JS::rect(*n));
        if (auto error = answer.find("error"); error != answer.end() && error->is_string())
            throw ToolError(error->get<std::string>());
        const double scale = scaleOf(answer, liveView(*tab));
        const double x = numberIn(answer, "x"), y = numberIn(answer, "y");
        const double w = numberIn(answer, "w"), h = numberIn(answer, "h");
        // The centre is taken before scaling: x 100 and w 40 at scale 1.5 give 180.
        co_return Target{PagePoint{bounded(scale * (x + w * 0.5)), bounded(scale * (y + h * 0.5))},
                         textIn(answer, "label"), textIn(answer, "covered")};
    }
    const auto x = coordinate(args, prefix + "x");
    const auto y = coordinate(args, prefix + "y");
    if (!x || !y) throw ToolError("Ziel fehlt: element oder x/y aus dem letzten look-Bild angeben.");
    const Json viewport = co_await json(tab, JS::viewportScript());
    const double scale = scaleOf(viewport, liveView(*tab));
    const double shotScale = std::isfinite(tab->shotScale) && tab->shotScale > 0 ? tab->shotScale : 1.0;
    // With a shotScale of 0.5 and a scale of 1.5, x 300 in the picture is 600 in the page and 900
    // in the view.
    co_return Target{PagePoint{bounded(*x / shotScale * scale), bounded(*y / shotScale * scale)}, "", ""};
}

Task<std::optional<PagePoint>> pointInView(std::shared_ptr<BrowserTab> tab, std::int64_t n) {
    liveView(*tab);
    const Json answer = co_await json(tab, JS::box(n));
    if (auto error = answer.find("error"); error != answer.end() && error->is_string())
        throw ToolError(error->get<std::string>());
    const double cx = numberIn(answer, "x") + numberIn(answer, "w") * 0.5;
    const double cy = numberIn(answer, "y") + numberIn(answer, "h") * 0.5;
    // Compared before scaling, because vw and vh are CSS pixels like the centre. A centre exactly
    // on the edge still counts as visible.
    if (cx < 0 || cy < 0 || cx > numberIn(answer, "vw") || cy > numberIn(answer, "vh")) co_return std::nullopt;
    const double scale = scaleOf(answer, liveView(*tab));
    co_return PagePoint{bounded(scale * cx), bounded(scale * cy)};
}

}  // namespace kv::Tools
