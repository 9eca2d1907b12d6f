// Closing a tab whose page asks before it is left, with real keys and
// pointer in the real window: the page's question comes in German, and
// "Bleiben" keeps the tab with what was typed into it.
#include <gtest/gtest.h>

#include "base/text.h"
#include "core/tab.h"
#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/private_display.h"
#include "support/shot_files.h"
#include "support/tab_rows_picture.h"
#include "support/test_env.h"
#include "support/x_tools.h"

using namespace kv;
using kv::test::KalvorineInstance;

namespace {

constexpr int screenWidth = 1280, screenHeight = 860;
// Tells the server when a press of the mouse reached the text area: the
// keys typed after it follow it into the page, which has focused the area.
const std::string pressReport = "t.onmousedown = () => fetch('/gedrueckt', {cache: 'no-store'});";
// A note that asks before it is left once something was typed into it; its
// title follows the text. A link below it leads away.
const std::string notePage =
    "<title>Notiz</title><body style='margin:0'>"
    "<textarea id=t style='width:100%;height:400px'></textarea>"
    "<a href='/andere?link' style='display:block;height:300px'>Weiter</a>"
    "<script>t.oninput = () => document.title = 'Notiz: ' + t.value;" + pressReport +
    "addEventListener('beforeunload', e => { if (t.value) { e.preventDefault(); e.returnValue = ''; } });</script>";
// The same without asking: only the text the user typed is at stake.
const std::string textPage =
    "<title>Text</title><body style='margin:0'>"
    "<textarea id=t style='width:100%;height:400px'></textarea>"
    "<script>t.oninput = () => document.title = 'Text: ' + t.value;" + pressReport + "</script>";

class CloseQuestion : public testing::Test {
protected:
    void SetUp() override {
        k.setEnvironment("DISPLAY", display.name());
        server.serve("/notiz", notePage);
        server.serve("/andere", "<title>Andere</title>Nichts zu verlieren.");
        server.serve("/text", textPage);
        server.serve("/gedrueckt", "");
        k.placeWindow(screenWidth, screenHeight);
        // The shortest idle time of the settings, for the sleeping test.
        k.writeSettings(Json{{"showAIPanel", false}, {"hibernateMinutes", 10}});
        ASSERT_TRUE(k.start());
        ASSERT_TRUE(KalvorineInstance::waitFor([&] { return !(window = mainWindow()).empty(); }));
    }

    std::string mainWindow() { return kv::test::windowOf(display.name(), k.pid(), "Kalvorine"); }
    std::string x(const std::vector<std::string>& argv) { return kv::test::runOnDisplay(display.name(), argv); }
    // The program's visible windows other than the main window.
    std::vector<std::string> dialogs() {
        std::vector<std::string> out;
        for (const auto& id : splitKeepingEmpty(x({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(k.pid())}), '\n'))
            if (!id.empty() && id != window) out.push_back(id);
        return out;
    }
    std::string listed() { return kv::test::textOf(k.callTool("tabs_list")); }
    bool lists(const std::string& title) { return listed().find(" | " + title + " | ") != std::string::npos; }
    void openTab(const std::string& path, const std::string& title) {
        k.send("new");
        k.send("open " + server.url(path));
        ASSERT_TRUE(KalvorineInstance::waitFor([&] { return lists(title); }));
    }
    // Types into the selected note as a user does: a click into it, then keys.
    void typeIntoNote(const std::string& text, const std::string& title = "Notiz") {
        const int presses = server.count("/gedrueckt");
        clickAt(700, 300);
        // The engine sends keys on without waiting for a press it still holds.
        ASSERT_TRUE(KalvorineInstance::waitFor([&] { return server.count("/gedrueckt") > presses; }));
        x({"xdotool", "type", "--delay", "20", text});
        ASSERT_TRUE(KalvorineInstance::waitFor([&] { return lists(title + ": " + text); })) << listed();
    }
    // What the user types into the address field, then Return.
    void typeAddress(const std::string& address) {
        keys("ctrl+l", window);
        x({"xdotool", "type", "--delay", "20", address});
        keys("Return", window);
    }
    // xdotool's --sync waits in vain for a move to where the pointer already is.
    void clickAt(int px, int py) {
        const std::string at = "x:" + std::to_string(px) + " y:" + std::to_string(py) + " ";
        if (x({"xdotool", "getmouselocation"}).rfind(at, 0) != 0)
            x({"xdotool", "mousemove", "--sync", std::to_string(px), std::to_string(py)});
        x({"xdotool", "click", "1"});
    }
    void keys(const std::string& combination, const std::string& to) {
        x({"xdotool", "windowfocus", "--sync", to});
        x({"xdotool", "key", "--clearmodifiers", combination});
    }
    // Waits for the question and answers it with a key: Escape stays, Return closes.
    bool answer(const std::string& key) {
        std::vector<std::string> open;
        if (!KalvorineInstance::waitFor([&] { return (open = dialogs()).size() == 1; })) return false;
        keys(key, open.front());
        return KalvorineInstance::waitFor([&] { return dialogs().empty(); });
    }

    kv::test::HttpServer server;
    kv::test::PrivateDisplay display{screenWidth, screenHeight};
    KalvorineInstance k;
    std::string window;
};

TEST_F(CloseQuestion, APageThatAsksKeepsItsTabWhenTheUserStaysAndClosesWhenTheUserAgrees) {
    openTab("/andere", "Andere");
    openTab("/notiz", "Notiz");
    typeIntoNote("Mein Text");

    // Strg+W: the page asks; "Bleiben" (Escape) keeps the tab and its text,
    // also once the time the page had to answer is over.
    const auto asked = std::chrono::steady_clock::now();
    keys("ctrl+w", window);
    ASSERT_TRUE(answer("Escape")) << "no question, or it did not go";
    KalvorineInstance::waitFor([&] {
        return std::chrono::steady_clock::now() - asked > std::chrono::seconds(BrowserTab::closeAnswerSeconds + 1);
    });
    EXPECT_TRUE(lists("Notiz: Mein Text")) << listed();

    // The row's close button: the question comes again, and "Schließen"
    // (Return, the default) closes the tab.
    std::optional<int> row, cross;
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        auto picture = display.shot();
        return (row = kv::test::selectedTabRow(picture.get())) && (cross = kv::test::tabRowCross(picture.get(), *row));
    }));
    clickAt(*cross, *row);
    ASSERT_TRUE(answer("Return")) << "no question the second time";
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return !lists("Notiz: Mein Text"); })) << listed();
    EXPECT_TRUE(lists("Andere")) << listed();

    // A page that does not ask closes without a question.
    keys("ctrl+w", window);
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return !lists("Andere"); })) << listed();
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(CloseQuestion, APageCannotHoldItsTabAndAHelperClosesItsTabAtOnce) {
    // A note whose page then runs in a loop: it cannot answer, and its tab
    // closes all the same once the time it had is over.
    server.serve("/schleife", notePage + "<script>t.addEventListener('input', () => { if (t.value === 'Weg') "
                                         "setTimeout(() => { navigator.sendBeacon('/haengt'); for (;;) {} }, 100); });</script>");
    server.serve("/haengt", "");
    openTab("/schleife", "Notiz");
    typeIntoNote("Weg");
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return server.count("/haengt") > 0; }));
    keys("ctrl+w", window);
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return !lists("Notiz: Weg"); }, std::chrono::seconds(BrowserTab::closeAnswerSeconds + 10)))
        << listed();
    EXPECT_TRUE(dialogs().empty());

    // A helper closes the tab it works in at once: nobody could answer there.
    openTab("/notiz", "Notiz");
    typeIntoNote("Auch weg");
    EXPECT_EQ(kv::test::textOf(k.callTool("tab_close")), "Geschlossen.");
    EXPECT_FALSE(lists("Notiz: Auch weg")) << listed();
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(CloseQuestion, ReloadAndANewAddressAskAndBleibenKeepsPageTextAndAddress) {
    openTab("/andere", "Andere");
    k.send("open " + server.url("/notiz"));  // in the same tab: there is a page to go back to
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return lists("Notiz"); }));
    typeIntoNote("Mein Text");
    const int loads = server.count("/notiz");

    // Each key that leaves the page, and an address typed into the field:
    // the question, and "Bleiben" (Escape) keeps everything.
    const std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"Strg+R", [&] { keys("ctrl+r", window); }},
        {"F5", [&] { keys("F5", window); }},
        {"Umschalt+F5", [&] { keys("shift+F5", window); }},
        {"Alt+Links", [&] { keys("alt+Left", window); }},
        {"Maustaste 8", [&] {
             clickAt(700, 300);
             x({"xdotool", "click", "8"});
         }},
        {"Adresse", [&] { typeAddress(server.url("/andere") + "?neu"); }},
        {"Link", [&] { clickAt(700, 600); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        leave();
        ASSERT_TRUE(answer("Escape")) << "no question, or it did not go";
        EXPECT_TRUE(lists("Notiz: Mein Text")) << listed();
    }
    // Nothing was loaded meanwhile; the tab shows the page's address.
    EXPECT_NE(listed().find(" | Notiz: Mein Text | " + server.url("/notiz") + " (der Nutzer sieht diesen"),
              std::string::npos) << listed();
    EXPECT_EQ(server.count("/notiz"), loads);
    EXPECT_EQ(server.count("/andere"), 1);

    // Again, and Return ("Verlassen"): the page loads anew, once.
    keys("F5", window);
    ASSERT_TRUE(answer("Return"));
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return lists("Notiz") && server.count("/notiz") == loads + 1; }))
        << listed();
    typeIntoNote("Zweiter Text");
    typeAddress(server.url("/andere") + "?neu");
    ASSERT_TRUE(answer("Return"));
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return lists("Andere"); })) << listed();
    EXPECT_EQ(server.count("/notiz"), loads + 1);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(CloseQuestion, AHelpersToolsGoOnAtOnceOnAPageThatAsks) {
    // Two notes with text typed into them; the helper reloads the one and
    // takes the other to another address.
    openTab("/notiz", "Notiz");
    typeIntoNote("Erster Text");
    openTab("/notiz", "Notiz");
    typeIntoNote("Zweiter Text");
    const auto idOf = [&](const std::string& title) {
        for (const auto& l : splitKeepingEmpty(listed(), '\n'))
            if (l.find(" | " + title + " | ") != std::string::npos) return l.substr(0, 6);
        return std::string();
    };
    const std::string first = idOf("Notiz: Erster Text"), second = idOf("Notiz: Zweiter Text");
    const std::string reloaded =
        kv::test::textOf(k.callTool("history", Json{{"action", "reload"}, {"tab", first}, {"look", false}}));
    EXPECT_EQ(reloaded.rfind("Erledigt", 0), 0u) << reloaded;
    EXPECT_FALSE(lists("Notiz: Erster Text")) << listed();
    const std::string loaded = kv::test::textOf(
        k.callTool("navigate", Json{{"url", server.url("/andere")}, {"tab", second}, {"look", false}}));
    EXPECT_EQ(loaded.rfind("Geladen", 0), 0u) << loaded;
    EXPECT_TRUE(lists("Andere")) << listed();
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(CloseQuestion, QuittingAsksOnceForAllTabsAndAbbrechenKeepsThem) {
    openTab("/notiz", "Notiz");
    typeIntoNote("Mein Text");
    openTab("/text", "Text");
    typeIntoNote("Nur getippt", "Text");
    openTab("/andere", "Andere");

    keys("ctrl+q", window);
    ASSERT_TRUE(answer("Escape")) << "no question, or it did not go";
    EXPECT_TRUE(k.running());
    EXPECT_TRUE(lists("Notiz: Mein Text")) << listed();
    EXPECT_TRUE(lists("Text: Nur getippt")) << listed();

    keys("ctrl+q", window);
    std::vector<std::string> open;
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return (open = dialogs()).size() == 1; }));
    keys("Return", open.front());
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return !k.running(); }));
}

TEST_F(CloseQuestion, AnEndFromOutsideIsNotHeldUp) {
    openTab("/notiz", "Notiz");
    typeIntoNote("Mein Text");
    EXPECT_TRUE(k.stop());
}

TEST_F(CloseQuestion, TheIdleTimerLetsATabWithTypedTextStayAwake) {
    for (const std::string n : {"1", "2", "3"}) server.serve("/ruhig" + n, "<title>Ruhig " + n + "</title>");
    openTab("/text", "Text");
    typeIntoNote("Bleibt wach", "Text");
    openTab("/ruhig1", "Ruhig 1");
    openTab("/ruhig2", "Ruhig 2");
    // A minute of the idle time lasts a second: asleep after ten.
    k.send("schlaftakt 1");
    const auto asleep = [&](const std::string& title) {
        for (const auto& l : splitKeepingEmpty(listed(), '\n'))
            if (l.find(" | " + title + " | ") != std::string::npos) return l.find("schläft") != std::string::npos;
        return false;
    };
    // The first plain tab sleeps; then the second, left after that: the
    // typed text has been checked at every firing in between.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return asleep("Ruhig 1"); })) << listed();
    EXPECT_FALSE(asleep("Text: Bleibt wach")) << listed();
    openTab("/ruhig3", "Ruhig 3");
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return asleep("Ruhig 2"); })) << listed();
    EXPECT_FALSE(asleep("Text: Bleibt wach")) << listed();
    EXPECT_TRUE(lists("Text: Bleibt wach")) << listed();
    EXPECT_TRUE(dialogs().empty());
}

}  // namespace
