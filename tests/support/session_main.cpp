// Test programs that need the desktop session: GTK is set up inside the
// environment, so listing the tests works without a display.
//
// Each test process gets an X display of its own. On one display shared by
// the tests running beside it, their windows take the keyboard focus and the
// primary selection from each other (which collapses a page's selection, as
// on any X desktop) and open and close under the pointer: a test would see
// what another one did.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <memory>

#include "support/test_env.h"
#include "support/xvfb_server.h"

namespace {
class GtkEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no display: run the session tests through scripts/test-session.sh";
        // Programs the tests start (xdotool, Kalvorine) see the same display.
        display_ = std::make_unique<kv::test::XvfbServer>(1280, 1024, /*endsWithTheProcess=*/true);
        setenv("DISPLAY", display_->name().c_str(), 1);
        if (!gtk_init_check(nullptr, nullptr)) GTEST_FAIL() << "cannot open " << display_->name();
        Gtk::Main::init_gtkmm_internals();  // the program's views are gtkmm widgets
        // The pointer rests in the corner, away from every page: windows
        // opening and closing under it would make the page below it see
        // pointer moves (the engine reports crossings as moves).
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        gdk_device_warp(pointer, gdk_display_get_default_screen(display), 0, 0);
        gdk_display_sync(display);
    }

private:
    std::unique_ptr<kv::test::XvfbServer> display_;
};
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kv::test::bindToolLists();
    testing::AddGlobalTestEnvironment(new kv::test::PrivateDirsEnvironment());
    testing::AddGlobalTestEnvironment(new GtkEnvironment());
    return RUN_ALL_TESTS();
}
