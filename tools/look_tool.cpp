// The look at a page: the picture of its visible area with the numbered
// elements framed, and a text that names the page and lists those elements.
#include <memory>

#include "base/base64.h"
#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/js.h"
#include "tools/page_tools.h"
#include "tools/script_runner.h"
#include "tools/snapshot.h"
#include "tools/view_size.h"

namespace kv::Tools {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

constexpr const char* shotFailed = "Bildschirmfoto fehlgeschlagen.";

// The view's visible area as the engine renders it; null when it cannot.
Task<Surface> visibleArea(WebKitWebView* view) {
    using Resolve = std::function<void(cairo_surface_t*)>;
    cairo_surface_t* shot = co_await awaitCallback<cairo_surface_t*>([view](Resolve resolve) {
        webkit_web_view_get_snapshot(
            view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Resolve> resolve(static_cast<Resolve*>(data));
                (*resolve)(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
            },
            new Resolve(std::move(resolve)));
    });
    co_return Surface(shot, cairo_surface_destroy);
}

std::string lookText(const PageSnapshot& page, const BrowserTab& tab, const LookImage& image) {
    std::string text = "Titel: " + page.title + "\nAdresse: " + page.url + "\nTab: " + tab.shortId() +
                       " · Scroll: " + page.scroll + "\nBild: " + std::to_string(image.width) + "×" +
                       std::to_string(image.height) + " px (x/y für click beziehen sich auf dieses Bild).\n" +
                       "## Elemente im Bild";
    const auto inView = page.inViewLines();
    for (const auto& line : inView) text += "\n" + line;
    if (inView.size() < page.elements.size()) {
        if (inView.empty()) text += "\n";
        text += "\n(weitere außerhalb – scroll oder read_page)";
    } else if (inView.empty()) {
        text += "\n";
    }
    return text;
}

}  // namespace

Task<Json> look(std::shared_ptr<BrowserTab> tab) {
    const Json answer = co_await json(tab, JS::snapshot(0));
    const auto page = PageSnapshot::from(answer);

    // Hosted by the script's run; asked again, as the tab may have slept meanwhile.
    WebKitWebView* view = web(*tab);
    const auto size = viewSize(view).value_or(ViewSize{});
    const double vw = page.vw.value_or(size.width);
    const double vh = page.vh.value_or(size.height);

    Surface shot = co_await visibleArea(view);
    if (!shot) throw ToolError(shotFailed);
    auto image = mark(shot.get(), page.rects, vw, vh, *tab);
    if (!image) throw ToolError(shotFailed);

    Json blocks = Json::array();
    blocks.push_back({{"type", "image"}, {"data", base64Encode(image->jpeg)}, {"mimeType", "image/jpeg"}});
    blocks.push_back({{"type", "text"}, {"text", lookText(page, *tab, *image)}});
    co_return blocks;
}

}  // namespace kv::Tools
