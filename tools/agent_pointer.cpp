#include "tools/agent_pointer.h"

#include <chrono>
#include <cmath>

#include "core/browser.h"
#include "tools/page_deadline.h"

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;

constexpr auto shownWait = 480ms;
constexpr auto backgroundWait = 60ms;
constexpr double startAboveBottom = 40;

}  // namespace

Task<void> showPointer(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, PagePoint point) {
    // A point that is no number would put the pointer nowhere; it stays.
    if (std::isfinite(point.x) && std::isfinite(point.y)) {
        GtkWidget* w = GTK_WIDGET(view);
        const int width = gtk_widget_get_allocated_width(w);
        const int height = gtk_widget_get_allocated_height(w);
        // A view without its size yet has no bottom centre to start from.
        if (!tab->agentPointer.get() && width > 1 && height > 1)
            tab->agentPointer.set(PagePoint{width / 2.0, height - startAboveBottom});
        tab->agentPointer.set(point);
    }
    co_await sleepFor(Browser::shared().selectedID.get() == tab->id ? shownWait : backgroundWait);
    // Closed while the pointer moved: nothing may act on the tab any more.
    liveView(*tab);
}

}  // namespace kv::Tools
