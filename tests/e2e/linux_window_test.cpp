// The main window as a Linux user drives it: real keys, pointer buttons and
// window sizes through xdotool, and what the windows tell the window manager
// read with xprop, on an X display of the test's own.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <regex>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/private_display.h"
#include "support/test_env.h"
#include "support/x_tools.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::Pixel;
using kv::test::pixelAt;
using kv::test::runOnDisplay;

namespace {

constexpr int screenWidth = 1600, screenHeight = 1000;

class LinuxWindow : public testing::Test {
protected:
    void SetUp() override { k.setEnvironment("DISPLAY", display.name()); }

    // Starts the program and waits for its window; panel: the assistant panel shown.
    void start(bool panel = false) {
        std::filesystem::create_directories(k.dataDir());
        kv::test::writeFile(k.dataDir() / "hauptfenster.json",
                            Json{{"x", 0}, {"y", 0}, {"width", 1280}, {"height", 860}}.dump());
        kv::test::writeFile(k.dataDir() / "settings.json", Json{{"showAIPanel", panel}}.dump());
        ASSERT_TRUE(k.start());
        ASSERT_TRUE(KalvorineInstance::waitFor([&] { return !(window = mainWindow()).empty(); }));
    }
    std::string mainWindow() { return kv::test::windowOf(display.name(), k.pid(), "Kalvorine"); }
    std::string x(const std::vector<std::string>& argv) { return runOnDisplay(display.name(), argv); }
    // Keys as the keyboard sends them, to the main window.
    void keys(const std::string& combination) {
        x({"xdotool", "windowfocus", "--sync", window});
        x({"xdotool", "key", "--clearmodifiers", combination});
    }
    std::pair<int, int> size() {
        std::smatch m;
        const std::string geometry = x({"xdotool", "getwindowgeometry", window});
        static const std::regex pattern("Geometry: (\\d+)x(\\d+)");
        if (!std::regex_search(geometry, m, pattern)) return {-1, -1};
        return {std::stoi(m[1]), std::stoi(m[2])};
    }
    // Fires an action of the application as its menu item does.
    void activate(const std::string& action) {
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            k.busAddress().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_TRUE(bus);
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "de.vep.kalvorine", "/de/vep/kalvorine", "org.gtk.Actions", "Activate",
            g_variant_new("(sava{sv})", action.c_str(), nullptr, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        EXPECT_TRUE(reply) << action;
        if (reply) g_variant_unref(reply);
        g_object_unref(bus);
    }

    kv::test::HttpServer server;
    kv::test::PrivateDisplay display{screenWidth, screenHeight};
    KalvorineInstance k;
    std::string window;
};

TEST_F(LinuxWindow, EveryKeyWorksAfterTheWindowWasHiddenAndTheProgramStartedAgain) {
    start();
    activate("hide");  // "Kalvorine ausblenden"
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return mainWindow().empty(); }));
    EXPECT_EQ(k.startAgain(), 0);  // hands over to the running program, which shows its window
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return !(window = mainWindow()).empty(); }));
    keys("ctrl+shift+w");  // "Fenster schließen" hides it again
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return mainWindow().empty(); }));
    EXPECT_EQ(k.startAgain(), 0);
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return !(window = mainWindow()).empty(); }));
    keys("ctrl+q");
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return !k.running(); }));
}

TEST_F(LinuxWindow, SheetsAreDialogsOfTheMainWindow) {
    start();
    k.send("history");
    std::string sheet;
    ASSERT_TRUE(KalvorineInstance::waitFor(
        [&] { return !(sheet = kv::test::windowOf(display.name(), k.pid(), "Verlauf")).empty(); }));
    const std::string type = x({"xprop", "-id", sheet, "_NET_WM_WINDOW_TYPE"});
    EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << type;
    const std::string owner = x({"xprop", "-id", sheet, "WM_TRANSIENT_FOR"});
    std::smatch id;
    ASSERT_TRUE(std::regex_search(owner, id, std::regex("# (0x[0-9a-f]+)"))) << owner;
    EXPECT_EQ(std::stoul(id[1], nullptr, 16), std::stoul(window)) << owner;
    // Motif hints: flags, functions, …; move and close, no minimise, no maximise.
    const std::string motif = x({"xprop", "-id", sheet, "_MOTIF_WM_HINTS"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(motif, m, std::regex("= (0x[0-9a-f]+), (0x[0-9a-f]+)"))) << motif;
    const unsigned long functions = std::stoul(m[2], nullptr, 16);
    constexpr unsigned long all = 1, move = 4, minimise = 8, maximise = 16, close = 32;
    EXPECT_EQ(functions & (all | minimise | maximise), 0u) << motif;
    EXPECT_EQ(functions & (move | close), move | close) << motif;
}

TEST_F(LinuxWindow, MouseButtonsAndAltArrowsGoBackAndForwardAndF5Reloads) {
    server.serve("/rot", "<body style='margin:0;background:#f00'>");
    server.serve("/blau", "<body style='margin:0;background:#00f'>");
    start();
    // A point well inside the page area (sidebar 238 px, toolbar and menu bar above).
    const int px = 700, py = 500;
    auto shows = [&](Pixel colour) {
        return KalvorineInstance::waitFor([&] { return pixelAt(display.shot().get(), px, py).near(colour.r, colour.g, colour.b); });
    };
    k.send("open " + server.url("/rot"));
    ASSERT_TRUE(shows({255, 0, 0}));
    k.send("open " + server.url("/blau"));
    ASSERT_TRUE(shows({0, 0, 255}));

    x({"xdotool", "mousemove", "--sync", std::to_string(px), std::to_string(py)});
    x({"xdotool", "click", "8"});
    EXPECT_TRUE(shows({255, 0, 0}));
    x({"xdotool", "click", "9"});
    EXPECT_TRUE(shows({0, 0, 255}));
    keys("alt+Left");
    EXPECT_TRUE(shows({255, 0, 0}));
    keys("alt+Right");
    EXPECT_TRUE(shows({0, 0, 255}));

    const int loads = server.count("/blau");
    keys("F5");
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return server.count("/blau") == loads + 1; }));
    // Without the cache: the page and everything on it are asked for anew.
    for (const char* combination : {"ctrl+shift+r", "shift+F5"}) {
        const int before = server.count("/blau");
        keys(combination);
        ASSERT_TRUE(KalvorineInstance::waitFor([&] { return server.count("/blau") == before + 1; })) << combination;
        std::string cacheControl;
        for (const auto& r : server.requests())
            if (r.path == "/blau") cacheControl = r.header("cache-control");
        EXPECT_EQ(cacheControl, "no-cache") << combination;
    }
}

}  // namespace
