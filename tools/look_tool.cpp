// The look at a page: the picture of its visible area with the numbered
// elements framed, and a text that names the page and lists those elements.
#include <memory>

#include "base/base64.h"
#include "core/tab.h"
#include "core/typed_passwords.h"
#include "mcp/tool_results.h"
#include "tools/js.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/script_runner.h"
#include "tools/snapshot.h"
#include "tools/view_size.h"

namespace kv::Tools {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

constexpr const char* shotFailed = "Bildschirmfoto fehlgeschlagen.";

// The view's visible area as the engine renders it; null when it cannot.
// The page renders it, so it waits no longer than for any page.
Task<Surface> visibleArea(std::shared_ptr<BrowserTab> tab, WebKitWebView* view) {
    struct Pending {
        std::shared_ptr<cairo_surface_t*> shot;
        std::function<void()> arrived;
    };
    // A picture that arrives after the wait was given up goes with the last holder.
    std::shared_ptr<cairo_surface_t*> shot(new cairo_surface_t*(nullptr), [](cairo_surface_t** s) {
        if (*s) cairo_surface_destroy(*s);
        delete s;
    });
    co_await awaitPage(tab, view, [&](GCancellable* cancellable, std::function<void()> arrived) {
        webkit_web_view_get_snapshot(
            view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                *pending->shot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                pending->arrived();
            },
            new Pending{shot, std::move(arrived)});
    });
    co_return Surface(std::exchange(*shot, nullptr), cairo_surface_destroy);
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
    const Json answer = co_await json(tab, JS::snapshot(0, TypedPasswords::any()));
    const auto page = PageSnapshot::from(answer);

    // Asked again: the tab may have been closed meanwhile.
    WebKitWebView* view = liveView(*tab);
    const auto size = viewSize(view).value_or(ViewSize{});
    const double vw = page.vw.value_or(size.width);
    const double vh = page.vh.value_or(size.height);

    Surface shot = co_await visibleArea(tab, view);
    if (!shot) throw ToolError(shotFailed);
    // Text can move or appear between the measuring and the picture: it is
    // measured again after the picture, and both are covered.
    auto covered = page.passwordBoxes();
    if (TypedPasswords::any()) {
        const auto after = PageSnapshot::from(co_await json(tab, JS::visibleTexts())).passwordBoxes();
        covered.insert(covered.end(), after.begin(), after.end());
    }
    auto image = mark(shot.get(), page.rects, vw, vh, *tab, covered);
    if (!image) throw ToolError(shotFailed);

    Json blocks = Json::array();
    blocks.push_back({{"type", "image"}, {"data", base64Encode(image->jpeg)}, {"mimeType", "image/jpeg"}});
    blocks.push_back({{"type", "text"}, {"text", lookText(page, *tab, *image)}});
    co_return blocks;
}

}  // namespace kv::Tools
