// The words of the window on a desktop whose locale is not German, or names
// one the machine lacks, read as a screen reader takes them in (a GTK module
// in the program writes the words of each menu and dialog it shows): the
// engine's and GTK's own menus and windows speak German too, and the page's
// context menu has no item that opens the engine's developer tool, which a
// developer reaches through the variable the README names.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/private_display.h"
#include "support/raw_client.h"
#include "support/shot_files.h"
#include "support/shown_words.h"
#include "support/test_env.h"
#include "support/x_tools.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::runOnDisplay;

namespace {

constexpr int screenWidth = 1280, screenHeight = 860;

// The desktop's locales without a German one, compiled once into a folder of
// the test program's own, as a desktop that never installed German has them.
const std::filesystem::path& desktopLocales() {
    static kv::test::TempDir dir;
    static const bool made = [] {
        for (const auto& [source, name] : {std::pair{"C", "C.UTF-8"}, std::pair{"en_US", "en_US.UTF-8"}}) {
            const std::string target = (dir.path() / name).string();
            const char* argv[] = {"localedef", "-i", source, "-f", "UTF-8", target.c_str(), nullptr};
            gint status = 0;
            if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                              GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, nullptr, nullptr, &status, nullptr) ||
                !g_spawn_check_wait_status(status, nullptr))
                return false;
        }
        return true;
    }();
    EXPECT_TRUE(made) << "localedef failed";
    return dir.path();
}

// An empty folder of locales: the machine then has none of those installed
// into its locale archive, only the C locale in UTF-8 that comes with the
// system, as on a minimal install.
const std::filesystem::path& noLocales() {
    static kv::test::TempDir dir;
    return dir.path();
}

struct Desktop {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    // The machine has the English locale; otherwise none but C.
    bool english;
    // What the engine tells pages their reader's language is.
    const char* pageLanguage;
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

class WindowWords : public testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        k.setEnvironment("DISPLAY", display.name());
        k.setEnvironment("LOCPATH", (GetParam().english ? desktopLocales() : noLocales()).string());
        for (const auto& [name, value] : GetParam().environment) k.setEnvironment(name, value);
        k.setEnvironment("GTK_MODULES", KV_SHOWN_WORDS_MODULE);
        k.setEnvironment("KV_SHOWN_WORDS", shown.file().string());
        inspectorPort = kv::test::closedPort();
        k.setEnvironment("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:" + std::to_string(inspectorPort));
        k.placeWindow(screenWidth, screenHeight);
        k.writeSettings(Json{{"showAIPanel", false}});
        ASSERT_TRUE(k.start());
        ASSERT_TRUE(KalvorineInstance::waitFor(
            [&] { return !(window = kv::test::windowOf(display.name(), k.pid(), "Kalvorine")).empty(); }));
    }
    void TearDown() override {
        if (HasFailure()) kv::test::saveShot(display.shot().get(), "screen");
    }

    std::vector<std::string> next(const std::string& kind) { return shown.next(kind); }
    std::string x(const std::vector<std::string>& argv) { return runOnDisplay(display.name(), argv); }
    void keys(const std::string& combination) {
        x({"xdotool", "windowfocus", "--sync", window});
        x({"xdotool", "key", "--clearmodifiers", combination});
    }
    void click(int px, int py, int button) {
        x({"xdotool", "mousemove", "--sync", std::to_string(px), std::to_string(py)});
        x({"xdotool", "click", std::to_string(button)});
    }
    // Closes the open menu or dialog with Escape and waits until it has gone.
    void close(const std::string& gone = "Menü zu") {
        x({"xdotool", "key", "Escape"});
        EXPECT_TRUE(shown.last(gone));
    }
    bool showsTitle(const std::string& title) {
        return KalvorineInstance::waitFor([&] {
            const Json listed = k.callTool("tabs_list");
            return listed.contains("content") && !listed["content"].empty() &&
                   listed["content"][0].value("text", "").find(" | " + title + " | ") != std::string::npos;
        });
    }

    kv::test::HttpServer server;
    kv::test::PrivateDisplay display{screenWidth, screenHeight};
    KalvorineInstance k;
    std::string window;
    int inspectorPort = 0;
    kv::test::ShownWords shown{k.root() / "shown-words.txt"};
};

using Words = std::vector<std::string>;

TEST_P(WindowWords, TheEnginesAndGtksOwnMenusAndWindowsSpeakGerman) {
    // A link over the page's upper part, nothing under its lower part (the
    // page area starts below the menu bar and toolbar, right of the sidebar).
    // Below the link from the left: an image, a paragraph, and a text field
    // above a file field, all out of the way of the click beside the link.
    server.serve("/seite", "<title>Seite</title><body style='margin:0'>"
                           "<a href='/ziel' style='display:block;height:300px'>Ein Link</a>"
                           "<img style='position:absolute;left:0;top:320px;width:150px;height:400px' "
                           "src='data:image/svg+xml,<svg xmlns=%22http://www.w3.org/2000/svg%22/>'>"
                           "<p style='position:absolute;left:250px;top:330px;margin:0;font-size:40px'>Ein Absatz</p>"
                           "<input style='position:absolute;left:650px;top:330px;width:300px;height:40px'>"
                           "<input type=file style='position:absolute;left:650px;top:410px'>");
    k.send("open " + server.url("/seite"));
    ASSERT_TRUE(showsTitle("Seite"));

    click(700, 200, 3);  // on the link
    EXPECT_EQ(next("Menü"), (Words{"Verweis öffnen", "Link in neuem Tab öffnen", "Verweisziel herunterladen",
                                   "Verweisziel kopieren"}));
    close();
    click(700, 600, 3);  // beside it
    EXPECT_EQ(next("Menü"), (Words{"Zurück", "Vor", "Anhalten", "Neu laden"}));
    close();
    click(320, 600, 3);  // on the image, which would open in a tab
    EXPECT_EQ(next("Menü"),
              (Words{"Bild in neuem Tab öffnen", "Bild speichern unter", "Bild kopieren", "Bildadresse kopieren"}));
    close();
    click(1100, 425, 3);  // in the text field
    EXPECT_EQ(next("Menü"), (Words{"Ausschneiden", "Kopieren", "Einfügen", "Löschen", "–", "Alles auswählen",
                                   "Emoji einfügen", "–", "Unicode-Steuerzeichen einfügen"}));
    close();
    // The paragraph, selected by three clicks, and its menu where they were.
    x({"xdotool", "mousemove", "--sync", "560", "430", "click", "--repeat", "3", "1", "click", "3"});
    EXPECT_EQ(next("Menü"), (Words{"Kopieren"}));
    close();

    // The file field's button opens the file chooser.
    click(930, 493, 1);
    const Words chooser = next("Fenster");
    ASSERT_FALSE(chooser.empty());
    EXPECT_EQ(chooser.front(), "Datei wählen");
    for (const char* word : {"Zuletzt verwendet", "Persönlicher Ordner", "Andere Orte", "Abbrechen", "Öffnen"})
        EXPECT_NE(std::find(chooser.begin(), chooser.end(), word), chooser.end())
            << word << " in " << testing::PrintToString(chooser);
    close("Fenster zu");

    // The address field's menu, opened from the keyboard.
    keys("ctrl+l");
    keys("shift+F10");
    EXPECT_EQ(next("Menü"), (Words{"Ausschneiden", "Kopieren", "Einfügen", "Löschen", "–", "Alles auswählen",
                                   "Emoji einfügen"}));
    close();

    // The about window, from the first item of the menu "Kalvorine".
    click(30, 10, 1);
    const Words menu = next("Menü");
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front(), "Über Kalvorine");
    x({"xdotool", "key", "Down", "Return"});
    const Words about = next("Fenster");
    ASSERT_FALSE(about.empty());
    EXPECT_EQ(about.front(), "Info zu Kalvorine");
    EXPECT_NE(std::find(about.begin(), about.end(), "Schließen"), about.end()) << testing::PrintToString(about);

    // The page stays inspectable for a developer, through the engine's remote
    // inspector at the address of WEBKIT_INSPECTOR_HTTP_SERVER.
    std::string targets;
    EXPECT_TRUE(KalvorineInstance::waitFor([&] {
        targets = kv::test::exchange(inspectorPort, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        return targets.find("<div class=\"targetname\">Seite</div>") != std::string::npos;
    })) << targets;

    // The engine's language, which its date fields follow: the desktop's
    // where the machine has it, German where the locale names none.
    EXPECT_EQ(kv::test::textOf(k.callTool("run_js", {{"code", "return navigator.language"}})),
              GetParam().pageLanguage);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowWords,
    testing::Values(Desktop{"C", {{"LANG", "C.UTF-8"}}, true, "de-DE"},
                    Desktop{"English", {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}, {"LANGUAGE", "en_US:en"}},
                            true, "en-US"},
                    Desktop{"GermanNotInstalled", {{"LANG", "de_DE.UTF-8"}}, false, "de-DE"},
                    Desktop{"EnglishNotInstalled", {{"LANG", "en_US.UTF-8"}}, false, "de-DE"}),
    [](const testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
