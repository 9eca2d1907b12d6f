// A page's alert and confirm in the real window, with real keys and pointer:
// a page that asks again each time it is answered holds only its own tab.
// The user goes to another tab and back, closes the page's tab, and stops
// the page's further dialogs. The dialogs' words are read as a screen reader
// takes them in (a GTK module in the program writes them).
#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/private_display.h"
#include "support/shot_files.h"
#include "support/shown_words.h"
#include "support/tab_rows_picture.h"
#include "support/test_env.h"
#include "support/x_tools.h"

using namespace kv;
using kv::test::KalvorineInstance;

namespace {

constexpr int screenWidth = 1280, screenHeight = 860;
using Words = std::vector<std::string>;

const std::string stopOffer = "Keine weiteren Dialoge dieser Seite zeigen";

// Asks with the dialog ("alert" or "confirm") once it has loaded, again
// each time it is answered, and tells the server each answer: "/antwort?<n>=<answer>".
std::string askingPage(const std::string& dialog, int times) {
    return "<title>Fragt</title><script>addEventListener('load', () => setTimeout(() => {"
           "for (let n = 1; n <= " + std::to_string(times) + "; n++) {"
           "const answer = " + dialog + "('Frage ' + n);"
           "navigator.sendBeacon('/antwort?' + n + '=' + answer); }"
           "document.title = 'Fertig'; }, 0));</script>";
}

class PageDialogs : public testing::Test {
protected:
    void SetUp() override {
        k.setEnvironment("DISPLAY", display.name());
        k.setEnvironment("GTK_MODULES", KV_SHOWN_WORDS_MODULE);
        k.setEnvironment("KV_SHOWN_WORDS", shown.file().string());
        server.serve("/andere", "<title>Andere</title>Nichts zu fragen.");
        server.serve("/antwort", "");
        k.placeWindow(screenWidth, screenHeight);
        k.writeSettings(Json{{"showAIPanel", false}});
        ASSERT_TRUE(k.start());
        ASSERT_TRUE(KalvorineInstance::waitFor(
            [&] { return !(window = kv::test::windowOf(display.name(), k.pid(), "Kalvorine")).empty(); }));
    }
    void TearDown() override {
        if (HasFailure()) kv::test::saveShot(display.shot().get(), "screen");
    }

    std::string x(const std::vector<std::string>& argv) { return kv::test::runOnDisplay(display.name(), argv); }
    void keys(const std::string& combination) {
        x({"xdotool", "windowfocus", "--sync", window});
        x({"xdotool", "key", "--clearmodifiers", combination});
    }
    // xdotool's --sync waits in vain for a move to where the pointer already is.
    void clickAt(int px, int py) {
        const std::string at = "x:" + std::to_string(px) + " y:" + std::to_string(py) + " ";
        if (x({"xdotool", "getmouselocation"}).rfind(at, 0) != 0)
            x({"xdotool", "mousemove", "--sync", std::to_string(px), std::to_string(py)});
        x({"xdotool", "click", "1"});
    }
    // The lines of tabs_list: one per tab.
    std::vector<std::string> tabLines() {
        const Json listed = k.callTool("tabs_list");
        if (!listed.contains("content") || listed["content"].empty()) return {};
        return splitKeepingEmpty(listed["content"][0].value("text", ""), '\n');
    }
    bool lists(const std::string& title) {
        const auto lines = tabLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(" | " + title + " | ") != std::string::npos; });
    }
    // The tab the user sees has this title.
    bool showsSelected(const std::string& title) {
        return KalvorineInstance::waitFor([&] {
            for (const auto& line : tabLines())
                if (line.find(" | " + title + " | ") != std::string::npos &&
                    line.find("der Nutzer sieht diesen") != std::string::npos)
                    return true;
            return false;
        });
    }
    // The page in the first tab, then the other one in a second tab, which
    // the user sees.
    void openTabs(const std::string& asking) {
        server.serve("/fragt", asking);
        k.send("open " + server.url("/andere"));
        ASSERT_TRUE(KalvorineInstance::waitFor([&] { return lists("Andere"); }));
        k.send("new");
        k.send("open " + server.url("/fragt"));
    }
    // The middle line of the selected tab's row in the sidebar.
    int selectedRow() {
        std::optional<int> row;
        EXPECT_TRUE(KalvorineInstance::waitFor([&] { return (row = kv::test::selectedTabRow(display.shot().get())).has_value(); }));
        return row.value_or(0);
    }
    // The page's answer to its dialog n, as it told the server.
    std::optional<std::string> told(int n) {
        for (const auto& r : server.requests()) {
            const std::string prefix = std::to_string(n) + "=";
            if (r.path == "/antwort" && r.query.rfind(prefix, 0) == 0) return r.query.substr(prefix.size());
        }
        return std::nullopt;
    }
    // Waits for the page's answer to its dialog n.
    std::optional<std::string> answer(int n) {
        KalvorineInstance::waitFor([&] { return told(n).has_value(); });
        return told(n);
    }
    Words dialogOf(const std::string& dialog, int n, bool offersStop) {
        Words words{"127.0.0.1", "Frage " + std::to_string(n)};
        if (offersStop) words.push_back(stopOffer);
        words.push_back("OK");
        if (dialog == "confirm") words.push_back("Abbrechen");
        return words;
    }

    kv::test::HttpServer server;
    kv::test::PrivateDisplay display{screenWidth, screenHeight};
    KalvorineInstance k;
    kv::test::ShownWords shown{k.root() / "shown-words.txt"};
    std::string window;
};

// How the user leaves the asking tab for the other one, and comes back.
struct Ways {
    const char* dialog;
    const char* away;  // a key, or "" for a click on the other tab's row
    const char* back;  // likewise
};

void PrintTo(const Ways& w, std::ostream* out) { *out << w.dialog << " " << w.away << "/" << w.back; }

class DialogLoop : public PageDialogs, public testing::WithParamInterface<Ways> {};

TEST_P(DialogLoop, HoldsOnlyItsTabWhichTheUserLeavesAndCloses) {
    const Ways ways = GetParam();
    const std::string dialog = ways.dialog;
    openTabs(askingPage(dialog, 100000));
    ASSERT_EQ(shown.next("Hinweis"), dialogOf(dialog, 1, false));
    // Answered, the page asks again at once.
    keys("Return");
    ASSERT_EQ(shown.next("Hinweis"), dialogOf(dialog, 2, true));
    EXPECT_EQ(answer(1), dialog == "alert" ? "undefined" : "true");
    const int askingRow = selectedRow();

    // To the other tab (the row above): the dialog goes with its tab.
    if (*ways.away) keys(ways.away);
    else clickAt(kv::test::tabRowFill, askingRow - kv::test::tabRowStep);
    ASSERT_TRUE(showsSelected("Andere"));
    EXPECT_TRUE(shown.last("Hinweis zu"));

    // Back: the same dialog again, still waiting.
    if (*ways.back) keys(ways.back);
    else clickAt(kv::test::tabRowFill, askingRow);
    ASSERT_TRUE(showsSelected("Fragt"));
    EXPECT_EQ(shown.next("Hinweis"), dialogOf(dialog, 2, true));
    EXPECT_FALSE(told(2));

    // Strg+W closes the tab, dialog and all.
    keys("ctrl+w");
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return !lists("Fragt"); }));
    EXPECT_TRUE(showsSelected("Andere"));
    EXPECT_TRUE(shown.last("Hinweis zu"));
}

INSTANTIATE_TEST_SUITE_P(Ways, DialogLoop,
                         testing::Values(Ways{"alert", "ctrl+Prior", ""}, Ways{"confirm", "", "ctrl+shift+Tab"}),
                         [](const testing::TestParamInfo<Ways>& info) { return std::string(info.param.dialog); });

class StoppedDialogs : public PageDialogs, public testing::WithParamInterface<const char*> {};

TEST_P(StoppedDialogs, AnswerAsDismissedUntilThePageIsLeft) {
    const std::string dialog = GetParam();
    constexpr int times = 10;
    openTabs(askingPage(dialog, times));
    ASSERT_EQ(shown.next("Hinweis"), dialogOf(dialog, 1, false));
    keys("Return");
    ASSERT_EQ(shown.next("Hinweis"), dialogOf(dialog, 2, true));
    // The offer above the buttons, ticked from the keyboard; then "OK".
    for (const char* key : {"shift+Tab", "space", "Tab", "Return"}) keys(key);

    // The page's further dialogs answer at once, as dismissed, unseen.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return lists("Fertig"); }));
    EXPECT_EQ(answer(2), dialog == "alert" ? "undefined" : "true");  // the user's own answer
    for (int n = 3; n <= times; ++n) EXPECT_EQ(answer(n), dialog == "alert" ? "undefined" : "false") << n;
    EXPECT_EQ(shown.unread(), Words{"Hinweis zu"});

    // The page loaded anew (F5) asks again.
    keys("F5");
    EXPECT_EQ(shown.next("Hinweis"), dialogOf(dialog, 1, false));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, StoppedDialogs, testing::Values("alert", "confirm"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
