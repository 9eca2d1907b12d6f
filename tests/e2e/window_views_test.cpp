// The window's views driven through the test channel of the running program,
// on an X display of its own, read back from pictures of its screen.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/private_display.h"
#include "support/shot_files.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::Pixel;
using kv::test::pixelAt;

namespace {

constexpr int screenWidth = 1600, screenHeight = 1000;
constexpr int sidebarWidth = 238, panelWidth = 392;

bool dark(const Pixel& p) { return p.r < 60 && p.g < 60 && p.b < 70; }
bool white(const Pixel& p) { return p.near(255, 255, 255, 3); }

class WindowViews : public testing::Test {
protected:
    void SetUp() override {
        server.serve("/wort", "<html><body style='margin:0;background:#fff'>"
                              "<p style='font-size:24px;margin:80px 20px'>Ein Wort hier.</p></body></html>");
        k.setEnvironment("DISPLAY", display.name());
        ASSERT_TRUE(k.start());
        // The window: the one lit area of the black screen.
        ASSERT_TRUE(KalvorineInstance::waitFor([&] {
            auto picture = display.shot();
            left = -1;
            for (int x = 0; x < screenWidth && left < 0; ++x)
                if (pixelAt(picture.get(), x, screenHeight / 2) != Pixel{}) left = x;
            for (int x = screenWidth - 1; x >= 0 && left >= 0; --x)
                if (pixelAt(picture.get(), x, screenHeight / 2) != Pixel{}) {
                    right = x + 1;
                    break;
                }
            return left >= 0 && right - left > 800;
        }));
    }

    void TearDown() override {
        if (!HasFailure()) return;
        kv::test::saveShot(shot().get(), "screen");
        if (missed) kv::test::saveShot(missed.get(), "missed");
    }

    std::shared_ptr<GdkPixbuf> shot() { return display.shot(); }
    // Waits until the picture of the screen shows what pred looks for; the
    // last picture of a wait that ran out is kept for the failure.
    bool waitForScreen(const std::function<bool(GdkPixbuf*)>& pred) {
        std::shared_ptr<GdkPixbuf> last;
        const bool seen = KalvorineInstance::waitFor([&] {
            last = shot();
            return pred(last.get());
        });
        if (!seen && !missed) missed = last;
        return seen;
    }
    std::shared_ptr<GdkPixbuf> missed;
    int pageLeft() const { return left + sidebarWidth + 1; }
    int pageRight() const { return right - panelWidth - 1; }
    int pageCentre() const { return (pageLeft() + pageRight()) / 2; }
    // Opens the white test page and finds where the page area begins; waits
    // until its text is drawn.
    void openWhitePage() {
        k.send("open " + server.url("/wort"));
        ASSERT_TRUE(waitForScreen([&](GdkPixbuf* p) {
            pageTop = -1;
            for (int y = 0; y < screenHeight && pageTop < 0; ++y)
                if (white(pixelAt(p, pageCentre(), y))) pageTop = y;
            if (pageTop < 0) return false;
            for (int y = pageTop + 70; y < pageTop + 130; ++y)
                for (int x = pageLeft(); x < pageLeft() + 250; ++x)
                    if (auto px = pixelAt(p, x, y); px.r < 60 && px.g < 60 && px.b < 60) return true;
            return false;
        }));
    }
    // The top of the sidebar's selection bar, or -1.
    static int selectionBar(GdkPixbuf* p, int x) {
        for (int y = 0; y < screenHeight; ++y)
            if (pixelAt(p, x, y).near(124, 58, 237, 20)) return y;
        return -1;
    }

    kv::test::HttpServer server;
    kv::test::PrivateDisplay display{screenWidth, screenHeight};
    KalvorineInstance k;
    int left = -1, right = -1, pageTop = -1;
};

// The engine's selection of a match: one even, light, not white colour
// fills the word's box (anti-aliased letters give scattered shades only).
bool wordSelected(GdkPixbuf* p, int x0, int y0) {
    std::map<std::tuple<int, int, int>, int> shades;
    for (int y = y0; y < y0 + 60; ++y)
        for (int x = x0; x < x0 + 250; ++x)
            if (auto px = pixelAt(p, x, y); !white(px) && px.r > 180 && px.g > 180 && px.b > 180)
                ++shades[{px.r, px.g, px.b}];
    for (const auto& [shade, count] : shades)
        if (count > 300) return true;
    return false;
}

TEST_F(WindowViews, FindBarAppearsAndTheWordIsFound) {
    openWhitePage();
    EXPECT_FALSE(wordSelected(shot().get(), pageLeft(), pageTop + 70));
    k.send("find Wort");
    // The bar: dark over the white page, centred 10 px below its top.
    EXPECT_TRUE(waitForScreen([&](GdkPixbuf* p) { return dark(pixelAt(p, pageCentre(), pageTop + 25)); }));
    EXPECT_TRUE(waitForScreen([&](GdkPixbuf* p) { return wordSelected(p, pageLeft(), pageTop + 70); }));
    k.send("select 1");  // selecting a tab closes the bar
    EXPECT_TRUE(waitForScreen([&](GdkPixbuf* p) { return white(pixelAt(p, pageCentre(), pageTop + 25)); }));
}

TEST_F(WindowViews, NewShowsTheStartPageAndSelectMovesTheSelection) {
    openWhitePage();
    k.send("new");
    // The start page: dark, with the logo in the accent colour.
    EXPECT_TRUE(waitForScreen([&](GdkPixbuf* p) {
        if (white(pixelAt(p, pageCentre(), pageTop + 25))) return false;
        int accent = 0;
        for (int y = pageTop; y < screenHeight; y += 2)
            for (int x = pageLeft(); x < pageRight(); x += 2) accent += pixelAt(p, x, y).near(124, 58, 237, 25);
        return accent > 100;
    }));
    k.send("new");

    const int barX = left + 8 + 2;  // the list's inset, then the bar 1 px in
    int first = -1, third = -1;
    k.send("select 1");
    EXPECT_TRUE(waitForScreen([&](GdkPixbuf* p) {
        first = selectionBar(p, barX);
        return first > 0 && white(pixelAt(p, pageCentre(), pageTop + 25));
    }));
    k.send("select 3");
    EXPECT_TRUE(waitForScreen([&](GdkPixbuf* p) {
        third = selectionBar(p, barX);
        return third > first;
    }));
    EXPECT_EQ(third - first, 2 * (32 + 2));  // two rows further down
    k.send("select 9");  // past the end: the last tab
    k.send("select zwei");  // no number: nothing
    kv::test::KalvorineInstance::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(selectionBar(shot().get(), barX), third);
}

TEST_F(WindowViews, PaletteLiesOverTheWholeWindow) {
    openWhitePage();
    const Pixel sidebar = pixelAt(shot().get(), left + 120, pageTop + 400);
    k.send("palette");
    EXPECT_TRUE(waitForScreen([&](GdkPixbuf* p) {
        // The card over the page; the rest of the window dimmed.
        auto dimmed = pixelAt(p, left + 120, pageTop + 400);
        return pixelAt(p, (left + right) / 2, pageTop + 60).near(28, 16, 35, 4) && dimmed.r < sidebar.r &&
               dimmed.b < sidebar.b;
    }));
    k.send("close");
    EXPECT_TRUE(waitForScreen([&](GdkPixbuf* p) { return white(pixelAt(p, (left + right) / 2, pageTop + 60)); }));
}

TEST_F(WindowViews, HelperShowsThatHelpersEmptyConversationInThePanel) {
    // Spürnase's colour: hue 0.55 at the helpers' saturation and brightness.
    auto inSpuernaseColour = [&](GdkPixbuf* p) {
        int count = 0;
        for (int y = 0; y < screenHeight; y += 2)
            for (int x = right - panelWidth; x < right; x += 2) count += pixelAt(p, x, y).near(85, 182, 224, 20);
        return count;
    };
    // Before, only its chip shows the colour: the first helper's is another.
    const int before = inSpuernaseColour(shot().get());
    k.send("helper Spürnase");
    int after = 0;
    EXPECT_TRUE(waitForScreen([&](GdkPixbuf* p) { return (after = inSpuernaseColour(p)) > before + 150; }))
        << before << " " << after;
}

}  // namespace
