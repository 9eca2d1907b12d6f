// Tool tests on real pages: a fixture page served by the test server, opened
// in a tab that sits either in the main window or in the off-screen workshop.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/tab.h"
#include "support/http_server.h"
#include "tools_fixture.h"

namespace kv::test {

class PageTest : public ToolsTest {
protected:
    enum class Where { mainWindow, workshop };

    void SetUp() override;
    void TearDown() override;

    // Opens the page at path in a tab a conversation works in, and waits
    // until it has loaded. On screen: the selected tab of the main window and
    // a foreground conversation; else a background run in the workshop.
    Browser::TabPtr open(const std::string& path, Where where);

    // Runs JavaScript in the tab's page (in the named script world, else the
    // page's own) and answers its value as JSON text.
    static std::string evaluate(const Browser::TabPtr& tab, const std::string& script, const char* world = nullptr);

    // The image of a look result, decoded; null when there is none.
    static GdkPixbuf* decodeImage(const Json& result);

    // A script of the page itself, in its own world, not waited for: what a
    // tool asks of the page afterwards waits behind it.
    static void pageRuns(const Browser::TabPtr& tab, const std::string& script);
    // From now on the pages' dialogs wait for the user, as on screen; the
    // test answers them through waitingDialogs.
    void holdDialogs();
    std::vector<std::function<void(PageDialogAnswer)>> waitingDialogs;

    HttpServer pages;
    BrowserTab::DialogPresenter presenter_ = BrowserTab::dialogPresenter();
    std::shared_ptr<ChatSession> session;
};

// The pixel at (x, y), as red, green and blue.
struct Rgb {
    int r = 0, g = 0, b = 0;
};
Rgb pixelAt(GdkPixbuf* image, int x, int y);
// Whether the colour is the frames' green, as blending and JPEG leave it.
bool isFrameGreen(Rgb c);
// How many pixels of the rectangle are frame green.
int greenPixels(GdkPixbuf* image, int x, int y, int w, int h);
// Whether the box of the page ([left, top, width, height] in CSS pixels,
// drawn at scale) shows dark pixels within its edges: text in black.
bool showsText(GdkPixbuf* image, const Json& box, double scale);

}  // namespace kv::test
