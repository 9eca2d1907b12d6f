#include "tools/pointer_tools.h"

#include <chrono>
#include <string>

#include "base/text.h"
#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/agent_pointer.h"
#include "tools/element_target.h"
#include "tools/input_events.h"
#include "tools/js.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/script_runner.h"
#include "tools/tool_args.h"
#include "tools/view_size.h"
#include "tools/workshop.h"

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;

constexpr auto hoverRest = 400ms;
constexpr double dragGlideSeconds = 0.4;  // about as long as the drag's events take

std::string quoted(const std::string& label) { return "„" + label + "“"; }

// Whether pointer events reach the page the way the user's own would: its
// view sits in the window that has the desktop's focus. The workshop never
// counts, even while it holds the focus for typing.
bool inActiveWindow(WebKitWebView* view) {
    GtkWidget* window = Workshop::windowOf(GTK_WIDGET(view));
    return window && window != Workshop::window() && GTK_IS_WINDOW(window) && gtk_window_is_active(GTK_WINDOW(window));
}

// The view point as CSS pixels of the page's visible area.
Task<PagePoint> cssPoint(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, PagePoint point) {
    const Json viewport = co_await json(tab, JS::viewportScript());
    double vw = 1;
    if (auto it = viewport.find("vw"); it != viewport.end() && it->is_number()) vw = it->get<double>();
    double scale = 1;
    if (const auto size = viewSize(view); size && vw > 0) scale = size->width / vw;
    co_return PagePoint{point.x / scale, point.y / scale};
}

}  // namespace

Input::Modifiers clickModifiers(std::string_view text) {
    const std::string lowered = lowercased(text);
    const auto has = [&](const char* part) { return lowered.find(part) != std::string::npos; };
    Input::Modifiers flags = 0;
    if (has("cmd") || has("command")) flags |= Input::command;
    if (has("shift")) flags |= Input::shift;
    if (has("alt") || has("option")) flags |= Input::option;
    return flags;
}

Task<Json> click(Call call, std::shared_ptr<BrowserTab> tab) {
    auto* view = liveView(*tab);
    const Input::detail::ViewHold hold(view);
    const Target target = co_await point(call.args, tab, "");
    co_await showPointer(tab, view, target.point);
    tab->agentClicks.set(tab->agentClicks.get() + 1);
    const auto flags = clickModifiers(stringArg(call.args, "modifiers").value_or(""));
    const int count = boolArg(call.args, "double") == true ? 2 : 1;
    co_await Input::click(view, target.point, count, flags);
    co_await settle(tab, /*quick=*/true);

    std::string text = "Geklickt";
    if (!target.label.empty()) text += " auf " + quoted(target.label);
    if (!target.cover.empty())
        text += " (Achtung: an der Stelle lag " + target.cover + " obenauf – evtl. ein Dialog/Banner)";
    co_return co_await actionResult(std::move(call), tab, std::move(text));
}

Task<Json> hover(Call call, std::shared_ptr<BrowserTab> tab) {
    auto* view = liveView(*tab);
    const Input::detail::ViewHold hold(view);
    const Target target = co_await point(call.args, tab, "");
    co_await showPointer(tab, view, target.point);
    Input::move(view, target.point);
    // A window without the focus does not turn the move into the page's
    // hover: the page gets the pointer's events from a script as well.
    if (!inActiveWindow(view)) {
        const PagePoint css = co_await cssPoint(tab, view, target.point);
        co_await js(tab, JS::hover(css.x, css.y));
    }
    co_await sleepFor(hoverRest);
    const std::string where = target.label.empty() ? "der Stelle" : quoted(target.label);
    co_return co_await actionResult(std::move(call), tab, "Zeiger über " + where);
}

Task<Json> drag(Call call, std::shared_ptr<BrowserTab> tab) {
    auto* view = liveView(*tab);
    const Input::detail::ViewHold hold(view);
    Target from = co_await point(call.args, tab, "from_");
    const Target to = co_await point(call.args, tab, "to_");
    // Bringing the end element into view may have moved the start since it
    // was measured: it is measured again where it lies now.
    if (const auto startElement = elementArg(call.args, "from_element");
        startElement && elementArg(call.args, "to_element")) {
        const auto now = co_await pointInView(tab, *startElement);
        if (!now)
            throw ToolError("Start [" + std::to_string(*startElement) + "] und Ziel [" +
                            std::to_string(*elementArg(call.args, "to_element")) +
                            "] passen nicht zugleich ins Bild – Ziehen nicht möglich.");
        from.point = *now;
    }
    co_await showPointer(tab, view, from.point);
    // The overlay glides the pointer on to the end while the events go out.
    tab->glidePointer(to.point, dragGlideSeconds);
    co_await Input::drag(view, from.point, to.point);
    co_await settle(tab, /*quick=*/true);
    co_return co_await actionResult(std::move(call), tab, "Gezogen");
}

}  // namespace kv::Tools
