// The window under a resting pointer, moved by the X server as a user's hand
// moves it: wherever the pointer rests, the program's main thread comes to
// rest within two seconds and the window draws what the pointer is over. A
// view whose hover look changes what lies under the pointer (a close button
// shown only while hovered) must not make crossings that undo the hover: the
// main loop then spins and the window never draws again.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/main_thread_rest.h"
#include "support/private_display.h"
#include "support/shot_files.h"
#include "support/tab_rows_picture.h"
#include "support/test_env.h"
#include "support/x_tools.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::Pixel;
using kv::test::pixelAt;

namespace {

constexpr int screenWidth = 1280, screenHeight = 860;
const Pixel sarvel{28, 16, 35}, bark{39, 23, 49};
using kv::test::tabRowFill;

class PointerRest : public testing::Test {
protected:
    void SetUp() override { k.setEnvironment("DISPLAY", display.name()); }

    void start(bool panel) {
        k.placeWindow(screenWidth, screenHeight);
        k.writeSettings(Json{{"showAIPanel", panel}});
        ASSERT_TRUE(k.start());
        ASSERT_TRUE(KalvorineInstance::waitFor(
            [&] { return !kv::test::windowOf(display.name(), k.pid(), "Kalvorine").empty(); }));
    }
    // Opens each page in a new tab of the user's own; the last is selected.
    void openTabs(const std::vector<std::string>& titles) {
        for (const auto& title : titles) {
            server.serve("/" + title, "<title>" + title + "</title><body style='background:#fff'>" + title);
            k.send("new");
            k.send("open " + server.url("/" + title));
        }
        ASSERT_TRUE(KalvorineInstance::waitFor([&] {
            const std::string listed = kv::test::textOf(k.callTool("tabs_list"));
            return std::all_of(titles.begin(), titles.end(),
                               [&](const std::string& t) { return listed.find(" | " + t + " | ") != std::string::npos; });
        }));
    }
    void moveTo(int x, int y) {
        kv::test::runOnDisplay(display.name(),
                               {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
    }
    bool rests() { return kv::test::comesToRest(k.pid()); }
    // Waits until the picture shows what pred looks for.
    bool draws(const std::function<bool(GdkPixbuf*)>& pred, const std::string& what) {
        std::shared_ptr<GdkPixbuf> picture;
        const bool drawn = KalvorineInstance::waitFor([&] { return pred((picture = display.shot()).get()); },
                                                      std::chrono::seconds(10));
        if (!drawn) kv::test::saveShot(picture.get(), what);
        return drawn;
    }

    std::optional<int> selectedRow(GdkPixbuf* picture) { return kv::test::selectedTabRow(picture); }
    std::optional<int> crossAt(GdkPixbuf* picture, int y) { return kv::test::tabRowCross(picture, y); }
    bool fill(GdkPixbuf* picture, int y, Pixel colour) { return pixelAt(picture, tabRowFill, y).near(colour.r, colour.g, colour.b, 2); }

    kv::test::HttpServer server;
    kv::test::PrivateDisplay display{screenWidth, screenHeight};
    KalvorineInstance k;
};

TEST_F(PointerRest, OnATabRowAndItsCloseButtonTheWindowDrawsTheHoverAndRests) {
    start(/*panel=*/false);
    openTabs({"Eins", "Zwei", "Drei", "Vier"});
    std::optional<int> selected, cross;
    ASSERT_TRUE(draws(
        [&](GdkPixbuf* p) { return (selected = selectedRow(p)) && (cross = crossAt(p, *selected)); }, "rows"));
    const int background = *selected - kv::test::tabRowStep;  // "Drei": rows are 32 px high, 2 px apart
    {
        auto picture = display.shot();
        ASSERT_TRUE(fill(picture.get(), background, sarvel));
        ASSERT_FALSE(crossAt(picture.get(), background));
    }

    // The background row's close button: the row keeps its hover look and
    // shows the button the pointer rests on.
    moveTo(*cross, background);
    EXPECT_TRUE(rests()) << "under the background row's close button";
    EXPECT_TRUE(draws([&](GdkPixbuf* p) { return fill(p, background, bark) && crossAt(p, background); },
                      "background-close"));

    // The selected row's close button: the button's own hover fill.
    moveTo(*cross, *selected);
    EXPECT_TRUE(rests()) << "under the selected row's close button";
    EXPECT_TRUE(draws(
        [&](GdkPixbuf* p) {
            return fill(p, background, sarvel) && !crossAt(p, background) &&
                   pixelAt(p, *cross - 7, *selected).near(bark.r, bark.g, bark.b, 2);
        },
        "selected-close"));

    // The background row itself, then away onto the page.
    moveTo(tabRowFill, background);
    EXPECT_TRUE(rests()) << "on the background row";
    EXPECT_TRUE(draws([&](GdkPixbuf* p) { return fill(p, background, bark) && crossAt(p, background); }, "row"));
    moveTo(700, 400);
    EXPECT_TRUE(rests()) << "on the page";
    EXPECT_TRUE(draws([&](GdkPixbuf* p) { return fill(p, background, sarvel) && !crossAt(p, background); }, "away"));

    // A click on the background row's close button closes its tab; the rows
    // below move up and the window goes on drawing.
    moveTo(*cross, background);
    kv::test::runOnDisplay(display.name(), {"xdotool", "click", "1"});
    EXPECT_TRUE(KalvorineInstance::waitFor([&] {
        const std::string listed = kv::test::textOf(k.callTool("tabs_list"));
        return listed.find(" | Drei | ") == std::string::npos && listed.find(" | Vier | ") != std::string::npos;
    }));
    EXPECT_TRUE(rests()) << "after the close";
    EXPECT_TRUE(draws([&](GdkPixbuf* p) { return selectedRow(p) == background; }, "closed"));
}

// Every place of the window, with the assistant panel and a start page:
// wherever the pointer rests, the program comes to rest.
TEST_F(PointerRest, NowhereInTheWindowDoesARestingPointerKeepTheProgramBusy) {
    start(/*panel=*/true);
    openTabs({"Eins", "Zwei"});
    k.send("new");  // the start page, selected
    ASSERT_TRUE(draws([&](GdkPixbuf* p) { return selectedRow(p).has_value(); }, "start"));
    std::string busy;
    // Across the sidebar, the toolbar, the start page and the panel.
    for (int y = 45; y < screenHeight; y += 140)
        for (int x = 20; x < screenWidth; x += 213) {
            moveTo(x, y);
            if (!kv::test::comesToRest(k.pid(), std::chrono::seconds(2), 0.2, std::chrono::milliseconds(300))) busy += " " + std::to_string(x) + "," + std::to_string(y);
        }
    if (!busy.empty()) kv::test::saveShot(display.shot().get(), "busy");
    EXPECT_TRUE(busy.empty()) << "busy under the pointer at" << busy;
}

}  // namespace
