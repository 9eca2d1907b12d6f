/*
 * Puts real pages in front of the tool tests and reads back what became of them. A test calls open
 * first, which ties a loaded tab to the conversation in session; scripts and tool calls then act
 * on that tab. The image helpers form a second path: a look result is decoded to a pixbuf, whose
 * pixels are then searched for frame green or dark text.
 */
#include "page_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "base/base64.h"
#include "support/wait.h"
#include "support/web_view_waits.h"
#include "tools/page_tools.h"

namespace kv::test {

void PageTest::SetUp() {
    ToolsTest::SetUp();
    mainWindow();
}

void PageTest::TearDown() {
    // The presenter set by holdDialogs captures this fixture, so the saved one must be back before
    // the fixture is gone.
    BrowserTab::dialogPresenter() = presenter_;
    ToolsTest::TearDown();
}

void PageTest::pageRuns(const Browser::TabPtr& tab, const std::string& script) {
    // The braces keep const and let inside the block, so one page can run two scripts that both
    // declare "const end".
    const std::string block = "{ " + script + " }";
    webkit_web_view_evaluate_javascript(tab->webView(), block.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PageTest::holdDialogs() {
    BrowserTab::dialogPresenter() = [this](const PageDialog&, std::function<void(PageDialogAnswer)> answer) {
        waitingDialogs.push_back(std::move(answer));
    };
}

Browser::TabPtr PageTest::open(const std::string& path, Where where) {
    auto tab = addTab(pages.url(path), where == Where::mainWindow);
    session = conversation(/*background=*/where == Where::workshop);
    session->currentTabID.set(tab->id);
    if (where == Where::workshop) Tools::web(*tab);
    EXPECT_TRUE(waitUntil([&] { return tab->webView() && !webkit_web_view_is_loading(tab->webView()); }));
    return tab;
}

std::string PageTest::evaluate(const Browser::TabPtr& tab, const std::string& script, const char* world) {
    // undefined reads as the empty text here
    auto json = kv::test::evaluate(tab->webView(), script, world);
    // A text value keeps its JSON quotes, so an empty field reads as "\"\"" and stays distinct
    // from no answer.
    return json && *json != "undefined" ? *json : std::string();
}

GdkPixbuf* PageTest::decodeImage(const Json& result) {
    if (!result.contains("content") || result["content"].empty()) return nullptr;
    const Json& block = result["content"][0];
    if (block.value("type", "") != "image" || block.value("mimeType", "") != "image/jpeg") return nullptr;
    auto bytes = base64Decode(block.value("data", ""));
    if (!bytes) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the image; the extra reference lets it outlive the loader, and the caller
    // has to release it.
    if (image) g_object_ref(image);
    g_object_unref(loader);
    return image;
}

Rgb pixelAt(GdkPixbuf* image, int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                      x * gdk_pixbuf_get_n_channels(image);
    return {p[0], p[1], p[2]};
}

// The pure colour scores 191 - 77 = 114, while any grey scores 0.
bool isFrameGreen(Rgb c) {
    // (77, 191, 64), blended into the page where the line is thin, and
    // shifted by the compression: clearly more green than red or blue.
    return c.g - std::max(c.r, c.b) > 25;
}

int greenPixels(GdkPixbuf* image, int x, int y, int w, int h) {
    int count = 0;
    const int right = std::min(x + w, gdk_pixbuf_get_width(image));
    const int bottom = std::min(y + h, gdk_pixbuf_get_height(image));
    for (int py = std::max(0, y); py < bottom; ++py)
        for (int px = std::max(0, x); px < right; ++px) count += isFrameGreen(pixelAt(image, px, py));
    return count;
}

bool showsText(GdkPixbuf* image, const Json& box, double scale) {
    // Three pixels are cut off each side so that borders don't count: [10, 20, 100, 30] at scale 2
    // searches x from 23 to 216 and y from 43 to 96.
    const int x0 = int(box[0].get<double>() * scale) + 3, y0 = int(box[1].get<double>() * scale) + 3;
    const int x1 = std::min(gdk_pixbuf_get_width(image), int((box[0].get<double>() + box[2].get<double>()) * scale) - 3);
    const int y1 = std::min(gdk_pixbuf_get_height(image), int((box[1].get<double>() + box[3].get<double>()) * scale) - 3);
    for (int y = std::max(0, y0); y < y1; ++y)
        for (int x = std::max(0, x0); x < x1; ++x)
            if (const auto c = pixelAt(image, x, y); c.r < 90 && c.g < 90 && c.b < 90) return true;
    return false;
}

}  // namespace kv::test
