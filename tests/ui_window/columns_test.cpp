// The window's columns with the assistant panel open, as the window is made
// narrower: the address field keeps room for an address while the panel
// gives way, and the panel's helper chips show and scroll what does not fit.
#include <cstdlib>

#include "core/downloads.h"
#include "support/pictures.h"
#include "support/x_tools.h"
#include "ui/address_field.h"
#include "ui/content_area.h"
#include "ui/assistant/ai_panel.h"
#include "ui/main_window.h"
#include "ui/root_view.h"
#include "ui/theme/theme.h"
#include "ui/toolbar.h"
#include "window_fixture.h"

#include <gdk/gdkx.h>  // after gtkmm, whose names the X headers' macros would break

using namespace kv;

namespace {

class ColumnsTest : public kv::test::WindowTest {
protected:
    RootView& showRoot(int width, int height) {
        downloads = std::make_unique<Downloads>(dir_.path() / "Downloads");
        store->settings.modify([](Settings& s) { s.showAIPanel = true; });
        root = Gtk::make_managed<RootView>(*browser, *store, *hub, *downloads);
        window->set_size_request(MainWindow::minWidth, MainWindow::minHeight);
        host(*root, width, height);
        EXPECT_TRUE(kv::test::waitUntil([&] { return root->panelColumn().get_child_revealed(); }));
        return *root;
    }
    void resize(int width, int height) {
        window->resize(width, height);
        EXPECT_TRUE(kv::test::waitUntil([&] {
            settle();
            return window->get_width() == width && root->get_allocated_width() == width;
        })) << window->get_width();
    }
    Gtk::Label& display() {
        for (auto* label : all<Gtk::Label>(root->toolbar().addressField()))
            if (label->get_style_context()->has_class("display")) return *label;
        throw std::runtime_error("no display text");
    }

    std::unique_ptr<Downloads> downloads;
    RootView* root = nullptr;
};

TEST_F(ColumnsTest, TheAddressFieldKeepsRoomForAnAddressBeforeThePanelGivesWay) {
    // An address of 25 characters as the field shows it.
    const std::string shown = "www.beispiel.de/seite/abc";
    ASSERT_EQ(shown.size(), 25u);
    browser->select(addTab("https://" + shown + "?q=1", "Seite"));
    auto& r = showRoot(1360, 800);
    auto& field = r.toolbar().addressField();
    ASSERT_EQ(field.displayText(), shown);

    int lastPanel = RootView::panelWidth;
    for (int width : {1360, 1200, 1100, 1000, 900, MainWindow::minWidth}) {
        resize(width, 800);
        const int panel = r.panel()->get_allocated_width();
        const int room = field.entry().get_allocated_width();
        int least = 0, natural = 0;  // the whole address's width
        display().get_preferred_width(least, natural);
        // The whole address shows while the panel has width to give.
        if (panel > RootView::panelLeastWidth) {
            EXPECT_GE(room, natural) << width;
            EXPECT_FALSE(display().get_layout()->is_ellipsized()) << width;
        }
        EXPECT_LE(panel, lastPanel) << width;
        lastPanel = panel;
        EXPECT_EQ(r.column().get_allocated_width(), width - RootView::sidebarWidth - 2 - panel) << width;
    }
    // The design's width in a wide window; its least in the narrowest.
    resize(1360, 800);
    EXPECT_EQ(r.panel()->get_allocated_width(), RootView::panelWidth);
    resize(MainWindow::minWidth, 800);
    EXPECT_EQ(r.panel()->get_allocated_width(), RootView::panelLeastWidth);
    EXPECT_GT(field.entry().get_allocated_width(), 0);
}

// The smooth scroll of a touchpad over the widget, as GDK hands it on.
void smoothScroll(Gtk::Widget& over, double down) {
    GdkWindow* target = over.get_window()->gobj();
    const auto a = over.get_allocation();
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.window = GDK_WINDOW(g_object_ref(target));
    e->scroll.x = a.get_x() + a.get_width() / 2.0;
    e->scroll.y = a.get_y() + a.get_height() / 2.0;
    e->scroll.time = GDK_CURRENT_TIME;
    e->scroll.direction = GDK_SCROLL_SMOOTH;
    e->scroll.delta_y = down;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
    gdk_event_set_device(e, gdk_seat_get_pointer(seat));
    gdk_event_set_source_device(e, gdk_seat_get_pointer(seat));
    gtk_main_do_event(e);
    gdk_event_free(e);
}

TEST_F(ColumnsTest, ChipsThatDoNotFitFadeAtTheCutEdgeAndScrollWithTheWheel) {
    // Two helpers of the user's besides the built-in ones; the panel shows
    // one with a long name, whose chip is wide.
    for (int i = 0; i < 2; ++i) hub->update(Helper::makeNew());
    hub->switchPanel(hub->helpers.get()[2].id);
    browser->select(addTab(std::nullopt));
    auto& r = showRoot(MainWindow::minWidth, MainWindow::minHeight);
    auto& row = r.panel()->chipRow();
    auto offset = r.panel()->chipOffset();
    const auto& helpers = hub->helpers.get();
    ASSERT_GT(offset->get_upper(), offset->get_page_size() + 50) << "the chips fit";

    // The mark of a helper's chip drawn in the leading or trailing 30 pixels.
    auto marksAt = [&](bool trailing, std::size_t helper) {
        const auto picture = kv::test::drawn(row);
        const Rgba colour = Theme::helperColour(helpers[helper].hue);
        int count = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = trailing ? picture.width - 30 : 0; x < (trailing ? picture.width : 30); ++x)
                if (kv::test::near(picture.at(x, y), colour, 16)) ++count;
        return count;
    };
    // The edge itself: the panel's background, the row's content faded out.
    auto fadedAt = [&](bool trailing) {
        const auto picture = kv::test::drawn(row);
        const int x = trailing ? picture.width - 1 : 0;
        for (int y = 0; y < picture.height; ++y)
            if (!kv::test::near(picture.at(x, y), Theme::sarvel, 2)) return false;
        return true;
    };
    // Scrolled to the start: the first chip in full, the cut one fading out.
    settle();
    EXPECT_EQ(offset->get_value(), 0);
    EXPECT_GT(marksAt(false, 0), 20);
    EXPECT_FALSE(fadedAt(false));
    EXPECT_TRUE(fadedAt(true));

    // The wheel scrolls the row sideways, turned over the cut chip under the
    // fade: a click of the real wheel at a time, through the X server.
    const std::string display = std::getenv("DISPLAY");
    const std::string xid = std::to_string(gdk_x11_window_get_xid(window->get_window()->gobj()));
    struct PointerBack {  // to the corner, where it rests for the next test
        std::string display;
        ~PointerBack() { kv::test::runOnDisplay(display, {"xdotool", "mousemove", "0", "0"}); }
    } pointerBack{display};
    auto turn = [&](bool down) {
        int x = 0, y = 0;
        row.translate_coordinates(*window, row.get_allocated_width() - 10, row.get_allocated_height() / 2, x, y);
        const double before = offset->get_value();
        kv::test::runOnDisplay(display, {"xdotool", "mousemove", "--window", xid, std::to_string(x), std::to_string(y),
                                         "click", down ? "5" : "4"});
        return kv::test::waitUntil([&] { return down ? offset->get_value() > before : offset->get_value() < before; });
    };
    EXPECT_TRUE(turn(true));
    EXPECT_TRUE(turn(false));
    EXPECT_EQ(offset->get_value(), 0);
    // A touchpad's smooth scroll, up and down.
    smoothScroll(*r.panel()->chips().get_children()[1], 1);
    EXPECT_GT(offset->get_value(), 0);
    smoothScroll(*r.panel()->chips().get_children()[1], -1);
    EXPECT_EQ(offset->get_value(), 0);

    // Turned to the end: the last chip in full, the leading edge fading.
    const double end = offset->get_upper() - offset->get_page_size();
    while (offset->get_value() < end) ASSERT_TRUE(turn(true)) << offset->get_value();
    settle();
    ASSERT_EQ(offset->get_value(), end);
    EXPECT_GT(marksAt(true, helpers.size() - 1), 20);
    EXPECT_TRUE(fadedAt(false));
    EXPECT_FALSE(fadedAt(true));
}

}  // namespace
