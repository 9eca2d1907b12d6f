// The look image made from a snapshot, without a page: its size and scale
// for a viewport, the frames and tags, and the element numbers of lines.
#include <gtest/gtest.h>

#include <cmath>

#include "core/tab.h"
#include "page_fixture.h"
#include "tools/snapshot.h"
#include "tools/view_size.h"

namespace kv {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface whiteShot(int width, int height) {
    Surface shot(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    cairo_t* cr = cairo_create(shot.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return shot;
}

GdkPixbuf* decode(const std::string& jpeg) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(jpeg.data()), jpeg.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
    if (image) g_object_ref(image);
    g_object_unref(loader);
    return image;
}

TEST(LookImage, SizeAndScaleFollowTheViewport) {
    struct Case {
        double cssWidth, cssHeight;
        int shotWidth, shotHeight;
        std::optional<std::pair<int, int>> size;  // none: no image
        double shotScale;                         // afterwards (0.5 before)
    } cases[] = {
        {1440, 900, 1440, 900, {{1280, 800}}, 1280.0 / 1440},
        {1024, 700, 1024, 700, {{1024, 700}}, 1},
        {1280, 860, 2560, 1720, {{1280, 860}}, 1},  // a screen with two pixels per point
        // The picture never outgrows the snapshot, whatever the viewport.
        {1280, 1e12, 1280, 860, {{1280, 860}}, 1},
        {1e300, 1e300, 1280, 860, {{1280, 860}}, 1280 / 1e300},
        // No usable size: no image, and the tab's scale stays.
        {0, 860, 1280, 860, std::nullopt, 0.5},
        {0.5, 860, 1280, 860, std::nullopt, 0.5},
        {-1280, 860, 1280, 860, std::nullopt, 0.5},
        {1280, 0, 1280, 860, std::nullopt, 0.5},
        {1e308, 860, 1280, 860, std::nullopt, 0.5},
        {NAN, 860, 1280, 860, std::nullopt, 0.5},
        {1280, INFINITY, 1280, 860, std::nullopt, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cssWidth) + " × " + std::to_string(c.cssHeight));
        auto tab = BrowserTab::create();
        tab->shotScale = 0.5;
        auto shot = whiteShot(c.shotWidth, c.shotHeight);
        auto image = Tools::mark(shot.get(), {}, c.cssWidth, c.cssHeight, *tab);
        EXPECT_DOUBLE_EQ(tab->shotScale, c.shotScale);
        ASSERT_EQ(image.has_value(), c.size.has_value());
        if (!image) continue;
        EXPECT_EQ(std::make_pair(image->width, image->height), *c.size);
        GdkPixbuf* decoded = decode(image->jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(gdk_pixbuf_get_width(decoded), c.size->first);
        EXPECT_EQ(gdk_pixbuf_get_height(decoded), c.size->second);
        g_object_unref(decoded);
    }
}

TEST(LookImage, FramesAndTagsSitOnTheScaledBoxes) {
    auto tab = BrowserTab::create();
    auto shot = whiteShot(1600, 1000);
    // s = 0.8: the box (100, 200, 250, 50) becomes (80, 160, 200, 40).
    std::vector<Tools::RectEntry> rects = {
        {1, std::array<double, 4>{0, 0, 50, 20}},
        {27, std::array<double, 4>{100, 200, 250, 50}},
        {3, std::nullopt},
    };
    auto image = Tools::mark(shot.get(), rects, 1600, 1000, *tab);
    ASSERT_TRUE(image);
    EXPECT_DOUBLE_EQ(tab->shotScale, 0.8);
    GdkPixbuf* decoded = decode(image->jpeg);
    ASSERT_TRUE(decoded);
    // At the very top-left the tag is pushed inside the picture.
    EXPECT_GE(test::greenPixels(decoded, 0, 0, 3, 6), 14);
    // The tag stands on the box's top edge; the frame runs round the box.
    EXPECT_GE(test::greenPixels(decoded, 80, 152, 3, 6), 14);
    EXPECT_GE(test::greenPixels(decoded, 150, 199, 20, 2), 10);  // bottom edge
    EXPECT_GE(test::greenPixels(decoded, 279, 170, 2, 20), 10);  // right edge
    // Inside and outside the box the picture is untouched.
    EXPECT_EQ(test::greenPixels(decoded, 100, 170, 160, 20), 0);
    EXPECT_EQ(test::greenPixels(decoded, 400, 300, 800, 500), 0);
    g_object_unref(decoded);
}

TEST(LookImage, TheNumberALineNames) {
    struct Case {
        const char* line;
        std::optional<std::int64_t> number;
    } cases[] = {
        {"[12] a \"x\"", 12},
        {"[+6] x", 6},
        {"[-7] x", -7},
        {"ä5] fünf", 5},  // the first character is skipped whatever it is
        {"[] leer", std::nullopt},
        {"]2] x", std::nullopt},
        {"… (weitere Elemente nach Scrollen)", std::nullopt},
        {"[1a] x", std::nullopt},
        {"[2.5] x", std::nullopt},
        {"[+-3] x", std::nullopt},
        {"[ 3] x", std::nullopt},
        {"[9223372036854775808] x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Tools::lineNumber(c.line), c.number) << c.line;
}

TEST(LookImage, AViewWithoutItsSizeGivesNoScale) {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_object_ref_sink(view);
    EXPECT_FALSE(Tools::viewSize(view));
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
    EXPECT_FALSE(Tools::viewSize(nullptr));
}

}  // namespace
}  // namespace kv
