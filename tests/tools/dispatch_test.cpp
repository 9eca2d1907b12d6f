// The dispatcher: every name reaches its body or its page target, unknown
// names fail, and the inline tools read their arguments as specified.
#include <gtest/gtest.h>

#include <set>

#include "base/task.h"
#include "base/text.h"
#include "core/store.h"
#include "core/web_config.h"
#include "mcp/tool_results.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "tools/page_tools.h"
#include "tools/tool_catalogue.h"
#include "tools/tool_dispatch.h"
#include "tools_fixture.h"

namespace kv {
namespace {

using test::ToolsTest;

const std::set<std::string> inlineTools = {"tabs_list",      "tab_open",     "wait",     "history_search",
                                           "bookmarks",      "clipboard",    "passwords_list", "delegate",
                                           "trigger_create", "trigger_list", "remember", "notify"};

// Arguments with which each inline tool succeeds without a tab.
Json argsFor(const std::string& name) {
    if (name == "tab_open") return {{"url", "about:blank"}, {"look", false}};
    if (name == "wait") return {{"seconds", 0}};
    if (name == "passwords_list") return {{"domain", "example.org"}};
    if (name == "delegate") return {{"helper", "Spürnase"}, {"task", ""}};
    if (name == "trigger_create") return {{"every_minutes", 30}};
    if (name == "remember") return {{"text", "mag Tee"}};
    return Json::object();
}

// The page tools whose bodies exist; with no arguments they may fail, but
// in their own words.
const std::set<std::string> builtPageTools = {"look",           "screenshot",      "read_page",     "save_pdf",
                                              "bookmarks",      "passwords_list",  "password_create",
                                              "password_save",  "download",        "select_option",
                                              "type",           "fill_form",       "find_text",
                                              "wait_for",       "get_links",       "get_tables",    "run_js",
                                              "upload_file",    "login_fill",      "password_fill",
                                              "tab_switch",     "tab_close",       "history",
                                              "press_key",      "click",           "hover",
                                              "drag",           "scroll",          "navigate"};

std::vector<std::string> catalogueNames() {
    std::vector<std::string> names;
    for (const auto& d : Tools::definitions()) names.push_back(d.at("name").get<std::string>());
    names.push_back("screenshot");
    return names;
}

class DispatchTest : public ToolsTest {};

TEST_F(DispatchTest, EveryNameReachesItsTargetOrItsBody) {
    ASSERT_EQ(Tools::definitions().size(), 38u);
    // A background conversation without a tab: page tools stop at the target.
    auto idle = conversation(/*background=*/true);
    for (const auto& name : catalogueNames()) {
        if (name == "navigate" || inlineTools.contains(name)) continue;
        auto r = call(name, Json::object(), idle);
        EXPECT_TRUE(failed(r)) << name;
        EXPECT_EQ(text(r), "Kein Tab offen – erst tab_open aufrufen.") << name;
    }
    // navigate opens a tab when there is none, then loads the address there.
    auto r = call("navigate", {{"url", "about:blank"}, {"look", false}}, idle);
    EXPECT_EQ(text(r), "Geladen – Jetzt: Neuer Tab – about:blank");
    ASSERT_EQ(browser().tabs->size(), 1u);
    EXPECT_FALSE(browser().selectedID.get()) << "a background run selects nothing";

    // With a tab, page tools reach their body with the tab claimed.
    auto worker = conversation();
    auto tab = addTab("about:blank");
    worker->currentTabID.set(tab->id);
    for (const auto& name : catalogueNames()) {
        if (inlineTools.contains(name) && name != "bookmarks" && name != "passwords_list") continue;
        if (name == "tab_close") continue;  // below, as it ends the tab
        Json args = name == "bookmarks"        ? Json{{"action", "add"}}
                    : name == "passwords_list" ? Json{{"domain", ""}}
                    : name == "navigate"       ? Json{{"url", "about:blank"}}
                                               : Json::object();
        tab->agentSessionID.set(std::nullopt);
        auto result = call(name, args, worker);
        if (builtPageTools.contains(name)) {
            // A look answers its picture first: search every block.
            EXPECT_EQ(result.dump().find(Tools::notAvailable), std::string::npos) << name;
        } else {
            EXPECT_EQ(text(result), Tools::notAvailable) << name;
        }
        EXPECT_EQ(tab->agentSessionID.get(), worker->id) << name << " claims its tab";
    }
    EXPECT_EQ(text(call("tab_close", Json::object(), worker)), "Geschlossen.");
    EXPECT_FALSE(browser().tab(tab->id));
    for (const auto& name : inlineTools) {
        auto result = call(name, argsFor(name), worker);
        EXPECT_NE(text(result).rfind("Unbekanntes Werkzeug", 0), 0u) << name;
        if (name != "passwords_list" && name != "delegate") {
            EXPECT_FALSE(failed(result)) << name << ": " << text(result);
        }
    }
}

TEST_F(DispatchTest, UnknownNamesAndTheLookFlag) {
    auto s = conversation();
    for (std::string name : {"", "Look", "screenshots", "tabs-list", "mcp__kalvorine__look"}) {
        auto r = call(name, Json::object(), s);
        EXPECT_TRUE(failed(r));
        EXPECT_EQ(text(r), "Unbekanntes Werkzeug " + name + ".");
        EXPECT_EQ(r.at("content").size(), 1u);
    }
    EXPECT_TRUE(Tools::lookFlag(Json::object()));
    EXPECT_TRUE(Tools::lookFlag({{"look", "false"}}));
    EXPECT_TRUE(Tools::lookFlag({{"look", 0}}));
    EXPECT_FALSE(Tools::lookFlag({{"look", false}}));
    // A success carries no "isError" at all.
    auto ok = call("tabs_list", Json::object(), s);
    EXPECT_FALSE(ok.contains("isError"));
}

TEST_F(DispatchTest, ArgumentsOfTheWrongTypeCountAsMissing) {
    auto s = conversation();
    struct Case {
        const char* tool;
        Json args;
        std::string expected;
        bool error;
    } cases[] = {
        {"tab_open", {{"url", 5}}, "Keine gültige Adresse.", true},
        {"tab_open", {{"url", " \n "}}, "Keine gültige Adresse.", true},
        {"navigate", Json::object(), "Keine gültige Adresse.", true},
        {"wait", {{"seconds", "3"}}, "Gewartet.", false},
        {"wait", {{"seconds", 0}}, "Gewartet.", false},
        {"history_search", {{"query", 5}}, "Nichts im Verlauf.", false},
        {"remember", {{"text", 7}}, "Leerer Text.", true},
        {"remember", {{"text", " \n\t "}}, "Leerer Text.", true},
        {"trigger_create", {{"every_minutes", "10"}}, "daily (HH:MM) oder every_minutes angeben.", true},
        {"trigger_create", {{"daily", 730}}, "daily (HH:MM) oder every_minutes angeben.", true},
        {"trigger_create", {{"every_minutes", 7.5}}, "daily (HH:MM) oder every_minutes angeben.", true},
        {"delegate", {{"helper", 3}}, "Helfer unbekannt. Vorhanden: Zerla, Spürnase, Schnäppchen, Kurzfassung", true},
        {"bookmarks", {{"action", 1}}, "", false},
        {"clipboard", {{"text", 5}}, "In der Zwischenablage.", false},
        {"notify", {{"text", false}}, "Mitteilung gesendet.", false},
    };
    for (const auto& c : cases) {
        auto r = call(c.tool, c.args, s);
        EXPECT_EQ(text(r), c.expected) << c.tool << " " << c.args.dump();
        EXPECT_EQ(failed(r), c.error) << c.tool << " " << c.args.dump();
    }
    // The address check comes before any tab is looked at.
    EXPECT_TRUE(browser().tabs->empty());
}

TEST_F(DispatchTest, WithLookWithoutAPictureStillReportsTheAction) {
    auto tab = addTab("about:blank");
    tab->title.set("Leer");
    Tools::Call noLook{"x", Json::object(), conversation(), false};
    auto plain = runSync(Tools::withLook(noLook, tab, "Geklickt"));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]["text"], "Geklickt – Jetzt: Leer – about:blank");

    auto blank = BrowserTab::create();
    EXPECT_EQ(runSync(Tools::withLook(noLook, blank, "Geklickt"))[0]["text"], "Geklickt – Jetzt: Neuer Tab – ");

    // The picture fails after the click happened: no error, the text says so.
    // (A width no picture can have, planted where the program's page
    // scripts run.)
    test::HttpServer pages;
    pages.serve("/kaputt", "<title>Kaputt</title>");
    auto broken = addTab(pages.url("/kaputt"));
    ASSERT_TRUE(test::waitUntil([&] { return broken->title.get() == "Kaputt" && !broken->isLoading.get(); }));
    bool planted = false;
    webkit_web_view_evaluate_javascript(
        broken->webView(), "Object.defineProperty(window, 'innerWidth', { get: () => -5 }); 0", -1,
        WebConfig::scriptWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer done) {
            if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
                g_object_unref(v);
            *static_cast<bool*>(done) = true;
        },
        &planted);
    ASSERT_TRUE(test::waitUntil([&] { return planted; }));
    Tools::Call withPicture = noLook;
    withPicture.look = true;
    auto r = runSync(Tools::withLook(withPicture, broken, "Geklickt"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["text"], "Geklickt – Jetzt: Kaputt – " + pages.url("/kaputt") +
                                "\n(Kein Bild möglich: Bildschirmfoto fehlgeschlagen.)");
    // With a picture, the text comes first and the look follows.
    auto shown = runSync(Tools::withLook(withPicture, tab, "Geklickt"));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0]["text"], "Geklickt");
    EXPECT_EQ(shown[1]["type"], "image");
    EXPECT_TRUE(shown[2]["text"].get<std::string>().starts_with("Titel: \nAdresse: about:blank\nTab: "));

    // A title the engine has not told yet (it may come after the load's end)
    // is read from the page.
    broken->title.set("");
    EXPECT_EQ(runSync(Tools::withLook(noLook, broken, "Geladen"))[0]["text"],
              "Geladen – Jetzt: Kaputt – " + pages.url("/kaputt"));
    EXPECT_EQ(broken->title.get(), "Kaputt");
}

TEST_F(DispatchTest, AnAnswerMadeWhileThePageStillLoadsNamesItsTitle) {
    // The page has come and knows its title, but a picture keeps its load
    // going when the answer is made, and the engine has not told the title
    // (as it does at a commit, telling the title after the load's end): the
    // answer names the page's title all the same.
    test::HttpServer pages;
    pages.handle("/bild", [](const test::HttpRequest&) {
        test::HttpResponse late;
        late.contentType = "image/gif";
        late.delay = std::chrono::seconds(3);
        return late;
    });
    pages.serve("/schwer", "<title>Schwer</title><img src=/bild>");
    auto tab = addTab(pages.url("/schwer"));
    ASSERT_TRUE(test::waitUntil([&] { return tab->title.get() == "Schwer"; }));
    tab->title.set("");
    Tools::Call noLook{"x", Json::object(), conversation(), false};
    EXPECT_EQ(runSync(Tools::withLook(noLook, tab, "Geladen"))[0]["text"],
              "Geladen – Jetzt: Schwer – " + pages.url("/schwer"));
}

}  // namespace
}  // namespace kv
