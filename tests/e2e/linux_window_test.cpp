// The main window as a Linux user drives it: real keys, pointer buttons and
// window sizes through xdotool, and what the windows tell the window manager
// read with xprop, on an X display of the test's own.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <regex>

#include "base/text.h"
#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/private_display.h"
#include "support/shot_files.h"
#include "support/test_env.h"
#include "support/x_tools.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::Pixel;
using kv::test::pixelAt;
using kv::test::runOnDisplay;
using kv::test::textOf;

namespace {

constexpr int screenWidth = 1600, screenHeight = 1000;

class LinuxWindow : public testing::Test {
protected:
    void SetUp() override { k.setEnvironment("DISPLAY", display.name()); }

    // Starts the program and waits for its window; panel: the assistant panel shown.
    void start(bool panel = false) {
        k.placeWindow(1280, 860);
        k.writeSettings(Json{{"showAIPanel", panel}});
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

    // The page's tab is listed with this title.
    bool showsTitle(const std::string& title) {
        return KalvorineInstance::waitFor([&] {
            const Json listed = k.callTool("tabs_list");
            return listed.contains("content") && !listed["content"].empty() &&
                   listed["content"][0].value("text", "").find(" | " + title + " | ") != std::string::npos;
        });
    }
    // The tab the user sees has this title.
    bool showsSelected(const std::string& title) {
        return KalvorineInstance::waitFor([&] {
            const Json listed = k.callTool("tabs_list");
            if (!listed.contains("content") || listed["content"].empty()) return false;
            for (const auto& line : splitKeepingEmpty(listed["content"][0].value("text", ""), '\n'))
                if (line.find(" | " + title + " | ") != std::string::npos && line.find("der Nutzer sieht diesen") != std::string::npos)
                    return true;
            return false;
        });
    }
    // The page reported the key (its code, "KeyZ") as held with Strg or Alt.
    bool pageSaw(const std::string& code) {
        return KalvorineInstance::waitFor([&] {
            for (const auto& r : server.requests())
                if (r.path == "/taste" && r.query == code) return true;
            return false;
        });
    }
    // A click of the real pointer into the page, which gives it the keyboard.
    void clickIntoPage() {
        x({"xdotool", "mousemove", "--sync", "700", "300"});
        x({"xdotool", "click", "1"});
    }
    std::string clipboard() { return x({"xclip", "-o", "-selection", "clipboard"}); }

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

TEST_F(LinuxWindow, TheWindowShrinksToItsLeastSizeWithThePanelAndAStartPageAndNothingOverlaps) {
    start(/*panel=*/true);
    k.send("new");  // a start page
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return kv::test::minimumSize(display.name(), window).first > 0; }));
    x({"xdotool", "windowsize", "--sync", window, "820", "520"});
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return size() == std::pair{820, 520}; })) << size().first;
    // No view asks for more than the window's least size.
    EXPECT_EQ(kv::test::minimumSize(display.name(), window), (std::pair{820, 520}));

    // The picture: each column keeps its own edges. A column whose content
    // did not fit would run into its neighbour or be cut off at its edge.
    const Pixel sarvel{28, 16, 35};
    const Pixel divider{35, 27, 39};  // white at 7 % over the window's background
    auto isDivider = [&](GdkPixbuf* p, int column) {
        for (int y = 40; y < 520; y += 4)
            if (!pixelAt(p, column, y).near(divider.r, divider.g, divider.b, 3)) return false;
        return true;
    };
    std::shared_ptr<GdkPixbuf> picture;
    std::vector<int> dividers;
    // Once the panel has slid in, exactly two full-height dividers stand in the window.
    const bool twoColumns = KalvorineInstance::waitFor([&] {
        picture = display.shot();
        dividers.clear();
        for (int column = 0; column < 820; ++column)
            if (isDivider(picture.get(), column)) dividers.push_back(column);
        return dividers.size() == 2 && pixelAt(picture.get(), 819, 300).near(sarvel.r, sarvel.g, sarvel.b, 2);
    });
    kv::test::saveShot(picture.get(), "820x520");
    ASSERT_TRUE(twoColumns) << dividers.size();
    EXPECT_EQ(dividers[0], 238);  // the sidebar keeps its width
    const int panelLeft = dividers[1] + 1;
    EXPECT_GE(820 - panelLeft, 200);  // the panel, narrower than its 392 but whole
    EXPECT_LE(820 - panelLeft, 392);
    // The panel's inner margin stands clear along its right edge (nothing cut
    // off there), the toolbar's along the panel's divider (nothing of it under
    // the panel) and the sidebar's beside its divider. Hairlines across a
    // column (under the toolbar, under the panel's header) are no content.
    const Pixel hairline{44, 33, 50};  // white at 7 % over the columns' background
    auto stray = [&](int x0, int x1, int y0, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            int across = 0, other = 0;
            for (int x = x0; x < x1; ++x) {
                const Pixel p = pixelAt(picture.get(), x, y);
                if (p.near(hairline.r, hairline.g, hairline.b, 2)) ++across;
                else if (!p.near(sarvel.r, sarvel.g, sarvel.b, 2)) ++other;
            }
            if (across != x1 - x0) count += other;
        }
        return count;
    };
    const int menuBar = 25, toolbarBottom = menuBar + 46;
    EXPECT_EQ(stray(820 - 8, 820, menuBar, 520), 0) << "the panel is cut off at the window's edge";
    EXPECT_EQ(stray(dividers[1] - 8, dividers[1], menuBar, toolbarBottom), 0) << "the toolbar runs under the panel";
    EXPECT_EQ(stray(238 - 8, 238 - 1, menuBar, 520), 0) << "the sidebar's content reaches its divider";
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

TEST_F(LinuxWindow, TheZoomKeysOfGermanAndEnglishKeyboardsAndOfTheKeypadZoom) {
    // The page's width in its own pixels is its title: zooming in narrows it.
    server.serve("/breite", "<script>const show = () => document.title = 'Breite ' + innerWidth;"
                            "show(); onresize = show;</script>");
    start();
    k.send("open " + server.url("/breite"));
    std::string original;
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        const std::string listed = textOf(k.callTool("tabs_list"));
        std::smatch m;
        if (!std::regex_search(listed, m, std::regex(" \\| (Breite \\d+) \\| "))) return false;
        original = m[1];
        return true;
    }));
    const int width = std::stoi(original.substr(7));
    auto zoomed = [&](bool in) {
        return KalvorineInstance::waitFor([&] {
            std::smatch m;
            const std::string listed = textOf(k.callTool("tabs_list"));
            if (!std::regex_search(listed, m, std::regex(" \\| Breite (\\d+) \\| "))) return false;
            return in ? std::stoi(m[1]) < width : std::stoi(m[1]) > width;
        });
    };
    // The German keyboard's own + and - keys, and the keypad's.
    for (const auto& [combination, in] : std::vector<std::pair<std::string, bool>>{
             {"ctrl+plus", true}, {"ctrl+minus", false}, {"ctrl+KP_Add", true}, {"ctrl+KP_Subtract", false}}) {
        keys(combination);
        EXPECT_TRUE(zoomed(in)) << combination;
        keys("ctrl+0");
        EXPECT_TRUE(showsTitle(original)) << combination;
    }
    // An English keyboard's + is Shift+=; Strg+= zooms in without Shift.
    x({"setxkbmap", "-layout", "us"});
    ASSERT_TRUE(std::regex_search(x({"setxkbmap", "-query"}), std::regex("layout: +us\\n")));
    for (const std::string combination : {"ctrl+equal", "ctrl+plus"}) {
        keys(combination);
        EXPECT_TRUE(zoomed(true)) << combination;
        keys("ctrl+0");
        EXPECT_TRUE(showsTitle(original)) << combination;
    }
}

TEST_F(LinuxWindow, AnAddressTypedWithUmlautsReachesTheServerAsTypedAndReadsSo) {
    // The page's title is the request target as it arrived.
    server.handleOthers([](const kv::test::HttpRequest& r) {
        return kv::test::HttpResponse{.body = "<title>" + r.target + "</title>"};
    });
    start();
    keys("ctrl+l");
    x({"xdotool", "type", "--delay", "15", server.url("/raw/Köln?ort=Köln")});
    keys("Return");
    const std::string target = "/raw/K%C3%B6ln?ort=K%C3%B6ln";
    ASSERT_TRUE(showsTitle(target));
    std::vector<std::string> received;
    for (const auto& r : server.requests())
        if (r.path.starts_with("/raw/")) received.push_back(r.target);
    EXPECT_EQ(received, std::vector<std::string>{target});
    const std::string listed = textOf(k.callTool("tabs_list"));
    EXPECT_NE(listed.find(" | " + target + " | " + server.url(target)), std::string::npos) << listed;
    // The field being edited holds the address as it was typed.
    keys("ctrl+l");
    keys("ctrl+c");
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return clipboard() == server.url("/raw/Köln?ort=Köln"); })) << clipboard();
}

// International hosts typed into the field, behind a proxy that is not
// there: the field and the error page read the host as typed where it is
// safe, and in ASCII where it could pass for another; the tools name the
// engine's address.
TEST_F(LinuxWindow, AHostReadsAsTypedUnlessItCouldPassForAnother) {
    k.setEnvironment("http_proxy", "http://127.0.0.1:" + std::to_string(kv::test::closedPort()));
    start();
    struct Row {
        std::string typed, address, shown;
    } rows[] = {
        {"http://münchen.invalid/Köln", "http://xn--mnchen-3ya.invalid/K%C3%B6ln", "http://münchen.invalid/Köln"},
        // A Cyrillic "а" written as its escapes: the engine goes to that host.
        {"http://%D0%B0pple.invalid/", "http://xn--pple-43d.invalid/", "http://xn--pple-43d.invalid/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        keys("ctrl+l");
        x({"xdotool", "type", "--delay", "15", row.typed});
        keys("Return");
        // The error page names the host as shown; the tools name the engine's address.
        std::string listed, read;
        EXPECT_TRUE(KalvorineInstance::waitFor([&] {
            read = textOf(k.callTool("read_page"));
            return read.find("Adresse: " + row.address + "\n") != std::string::npos &&
                   read.find("\n" + row.shown + "\n") != std::string::npos;
        })) << read;
        listed = textOf(k.callTool("tabs_list"));
        EXPECT_NE(listed.find(" | Verbindung abgelehnt | " + row.address + " (der Nutzer sieht diesen"), std::string::npos)
            << listed;
        keys("ctrl+l");
        keys("ctrl+c");
        EXPECT_TRUE(KalvorineInstance::waitFor([&] { return clipboard() == row.shown; })) << clipboard();
    }
}

// A page's script that reports every key held with Strg or Alt to the
// server as it sees it; handled: it takes the key (a web editor's own undo,
// copy or indent), or leaves it to the browser.
std::string keyReporter(bool handled) {
    return std::string("<script>document.addEventListener('keydown', e => {"
                       "  if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return;"
                       "  if (e.ctrlKey || e.altKey) navigator.sendBeacon('/taste?' + e.code);") +
           (handled ? "  e.preventDefault();" : "") + "});</script>";
}

TEST_F(LinuxWindow, AWebEditorGetsItsEditKeysAndTheBrowserKeepsItsOwn) {
    server.serve("/vorher", "<title>Vorher</title><p>Die Seite davor.</p>");
    server.serve("/editor", "<title>Editor: Text im Editor</title>"
                            "<div id=text contenteditable style='height:600px'>Text im Editor</div>"
                            "<script>text.addEventListener('input', () => document.title = 'Editor: ' + text.textContent);"
                            "</script>" + keyReporter(/*handled=*/true));
    start();
    k.send("open " + server.url("/vorher"));
    ASSERT_TRUE(showsTitle("Vorher"));
    k.send("open " + server.url("/editor"));
    ASSERT_TRUE(showsTitle("Editor: Text im Editor"));
    clickIntoPage();

    // The editor's own undo, select-all, copy, cut, paste and indent keys
    // reach it (a key's code names where it sits on a US keyboard: the German
    // Z is KeyY, [ and ] are AltGr+8 and AltGr+9), and the menu's commands
    // stay out of its way: its text and the clipboard are as they were, and
    // the tab has not gone back.
    const std::vector<std::pair<std::string, std::string>> editKeys{
        {"ctrl+z", "KeyY"}, {"ctrl+a", "KeyA"}, {"ctrl+c", "KeyC"}, {"ctrl+x", "KeyX"},
        {"ctrl+v", "KeyV"}, {"ctrl+bracketleft", "Digit8"}, {"ctrl+bracketright", "Digit9"}};
    for (const auto& [combination, code] : editKeys) {
        keys(combination);
        EXPECT_TRUE(pageSaw(code)) << combination;
    }
    EXPECT_TRUE(showsTitle("Editor: Text im Editor"));
    EXPECT_EQ(clipboard(), "");

    // The keys a browser keeps for itself work whatever the page does with them.
    const int loads = server.count("/editor");
    keys("F5");
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return server.count("/editor") == loads + 1; }));
    ASSERT_TRUE(showsTitle("Editor: Text im Editor"));
    keys("alt+Left");
    EXPECT_TRUE(showsTitle("Vorher"));
    keys("alt+Right");
    EXPECT_TRUE(showsTitle("Editor: Text im Editor"));
    clickIntoPage();
    keys("ctrl+t");
    EXPECT_TRUE(showsSelected("Neuer Tab"));
    keys("ctrl+Page_Up");
    EXPECT_TRUE(showsSelected("Editor: Text im Editor"));
    clickIntoPage();
    keys("ctrl+Page_Down");
    EXPECT_TRUE(showsSelected("Neuer Tab"));
}

TEST_F(LinuxWindow, APageThatLeavesItsKeysSeesThemAndTheMenuRunsThem) {
    server.serve("/vorher", "<title>Vorher</title><p>Die Seite davor.</p>" + keyReporter(/*handled=*/false));
    server.serve("/seite", "<title>Seite</title><p>Ein Absatz zum Kopieren</p>" + keyReporter(/*handled=*/false));
    start();
    k.send("open " + server.url("/vorher"));
    ASSERT_TRUE(showsTitle("Vorher"));
    k.send("open " + server.url("/seite"));
    ASSERT_TRUE(showsTitle("Seite"));
    clickIntoPage();

    keys("ctrl+a");
    EXPECT_TRUE(pageSaw("KeyA"));
    keys("ctrl+c");
    EXPECT_TRUE(pageSaw("KeyC"));
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return clipboard() == "Ein Absatz zum Kopieren"; })) << clipboard();
    // On the German keyboard [ and ] are AltGr+8 and AltGr+9.
    keys("ctrl+bracketleft");
    EXPECT_TRUE(pageSaw("Digit8"));
    EXPECT_TRUE(showsTitle("Vorher"));
    clickIntoPage();
    keys("ctrl+bracketright");
    EXPECT_TRUE(pageSaw("Digit9"));
    EXPECT_TRUE(showsTitle("Seite"));
}

}  // namespace
