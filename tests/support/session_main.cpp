// Test programs that need the desktop session. Listing the tests works
// without a display; running them needs one, and a program that cannot get
// it fails with the reason before any test runs. (A failure in a googletest
// environment would instead report every test as skipped, which ctest counts
// as passed.)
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
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/test_env.h"
#include "support/xvfb_server.h"

namespace {

// Starts the process's own Xvfb and sets GTK up on it; the reason when that
// fails.
std::optional<std::string> openOwnDisplay() {
    if (!std::getenv("DISPLAY")) return "DISPLAY is not set: run the session tests through scripts/test-session.sh";
    // Kept until the process ends: GTK ends the process when its display goes.
    static std::unique_ptr<kv::test::XvfbServer> server;
    try {
        server = std::make_unique<kv::test::XvfbServer>(1280, 1024, /*endsWithTheProcess=*/true);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Programs the tests start (xdotool, Kalvorine) see the same display.
    setenv("DISPLAY", server->name().c_str(), 1);
    if (!gtk_init_check(nullptr, nullptr)) return "cannot open " + server->name();
    Gtk::Main::init_gtkmm_internals();  // the program's views are gtkmm widgets
    // The pointer rests in the corner, away from every page: windows opening
    // and closing under it would make the page below it see pointer moves
    // (the engine reports crossings as moves).
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), 0, 0);
    gdk_display_sync(display);
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    kv::test::bindToolLists();
    if (!GTEST_FLAG_GET(list_tests)) {
        if (auto reason = openOwnDisplay()) {
            std::cerr << "[  FAILED  ] no display for the session tests, no test ran: " << *reason << std::endl;
            return 1;
        }
    }
    testing::AddGlobalTestEnvironment(new kv::test::PrivateDirsEnvironment());
    return RUN_ALL_TESTS();
}
