// The tab and navigation tools, press_key and wait through the endpoint.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <utility>

#include "endpoint_fixture.h"
#include "support/wait.h"
#include "tools/workshop.h"

namespace kv {
namespace {

using test::EndpointTest;
using test::HttpRequest;
using test::HttpResponse;
using test::waitUntil;

class NavigationToolsTest : public EndpointTest {
protected:
    void SetUp() override {
        EndpointTest::SetUp();
        pages.serve("/a", "<!doctype html><title>Seite A</title><p>a</p>");
        pages.serve("/b", "<!doctype html><title>Seite B</title><p>b</p>");
        // The listener runs in the capture phase and notes each keydown with its isTrusted flag
        // and ":s" for Shift. A real Shift+Tab is thus logged as "Tab:true:s". log is a var, so a
        // test can empty it from outside.
        pages.serve("/feld", R"(<!doctype html><title>Feld</title>
<script>var log = []; addEventListener("keydown", (e) => log.push(e.key + ":" + e.isTrusted + (e.shiftKey ? ":s" : "")), true);</script>
<input id=f autofocus>)");
    }
    // Builds the ending from the tab's present title and address, so it has to be called after the
    // tool has answered.
    static std::string now(const Browser::TabPtr& tab) {
        return " – Jetzt: " + tab->displayTitle() + " – " + tab->url.get().value_or("");
    }
};

TEST_F(NavigationToolsTest, AnAddressThatIsNoneOpensNothing) {
    auto tab = open("/a", Where::mainWindow);
    // Four ways to give no address: left out, only spaces, a number and null. Each must get the
    // same answer.
    const Json urls[] = {Json::object(), Json{{"url", "   "}}, Json{{"url", 5}}, Json{{"url", nullptr}}};
    for (const auto& args : urls) {
        SCOPED_TRACE(args.dump());
        for (const char* tool : {"tab_open", "navigate"}) {
            auto result = post(tool, args);
            EXPECT_TRUE(failed(result)) << tool;
            EXPECT_EQ(text(result), "Keine gültige Adresse.") << tool;
        }
    }
    // Neither tab_open nor navigate may leave a trace: still one tab, at its old address.
    EXPECT_EQ(browser().tabs->size(), 1u);
    EXPECT_EQ(tab->url.get(), pages.url("/a"));
    // An unknown tab id opens no tab either.
    auto result = post("navigate", {{"url", pages.url("/b")}, {"tab", "zzzzzz"}});
    EXPECT_TRUE(failed(result));
    EXPECT_EQ(text(result), "Tab zzzzzz gibt es nicht – tabs_list aufrufen.");
    EXPECT_EQ(browser().tabs->size(), 1u);
}

TEST_F(NavigationToolsTest, NavigateAndGoBackAndForward) {
    auto tab = open("/a", Where::mainWindow);
    // With look off, the state of the tab is added to the answer's own text.
    auto result = post("navigate", {{"url", pages.url("/b")}, {"look", false}});
    EXPECT_EQ(text(result), "Geladen – Jetzt: Seite B – " + pages.url("/b"));
    EXPECT_EQ(evaluate(tab, "document.title"), "\"Seite B\"");

    struct Step {
        Json action;
        std::string title;
        // Compared with what evaluate gives for window.mark: "1" if the document survived the
        // step, an empty string if a new one was loaded.
        std::optional<std::string> mark;  // the mark set before, where it is certain
    };
    // Going back or forward may take the page from the engine's cache, marks
    // and all; a reload never does.
    const Step steps[] = {{"back", "Seite A", std::nullopt}, {"forward", "Seite B", std::nullopt},
                          {"Back", "Seite B", ""},          {nullptr, "Seite B", ""},
                          {"back", "Seite A", std::nullopt}, {"back", "Seite A", "1"}};
    // The steps build on each other. From B, back and forward lead to A and to B again. "Back"
    // with a capital is no known action and reloads B, as does a missing one. Then back leads to
    // A, and one more back finds nothing earlier: A stays with its mark, and the answer is
    // "Erledigt" all the same.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action.dump());
        evaluate(tab, "window.mark = 1");
        Json args{{"look", false}};
        // A null action stands for leaving the argument out.
        if (!step.action.is_null()) args["action"] = step.action;
        result = post("history", args);
        EXPECT_EQ(text(result), "Erledigt" + now(tab));
        EXPECT_EQ(evaluate(tab, "document.title"), "\"" + step.title + "\"");
        if (step.mark) {
            EXPECT_EQ(evaluate(tab, "window.mark"), *step.mark);
        }
    }

    // With the look flag, the look of the new page follows.
    result = post("navigate", {{"url", pages.url("/b")}});
    // The tool's own answer comes first, then the two entries of the look, so the look's text is
    // at index 2. The answer is then a bare "Geladen", as the look names title and address itself.
    ASSERT_EQ(result["content"].size(), 3u);
    EXPECT_EQ(text(result), "Geladen");
    EXPECT_EQ(result["content"][2]["text"].get<std::string>().rfind("Titel: Seite B\n", 0), 0u);
}

TEST_F(NavigationToolsTest, AnAnchorOfTheShownPageIsThereAtOnce) {
    // A part of the page and a route of an app on it: the page stays, only
    // its address moves on, and nothing new commits.
    pages.serve("/lang", R"(<!doctype html><title>Lang</title>
<script>addEventListener("hashchange", () => document.body.dataset.route = location.hash);</script>
<body><p>oben</p><div style="height:3000px"></div><h2 id=teil2>Teil 2</h2>)");
    auto tab = open("/lang", Where::mainWindow);
    const std::string page = pages.url("/lang");
    // The hashchange event may reach the page later than the tool's answer, so the route is waited
    // for. evaluate returns JSON, hence the quotes.
    auto routeIs = [&](const std::string& fragment) {
        return waitUntil([&] { return evaluate(tab, "document.body.dataset.route") == "\"" + fragment + "\""; });
    };
    // The first fragment names an element of the page, the second none; both must only change the
    // address.
    for (const std::string fragment : {"#teil2", "#/konto/einstellungen"}) {
        SCOPED_TRACE(fragment);
        auto result = post("navigate", {{"url", page + fragment}, {"look", false}});
        EXPECT_EQ(text(result), "Geladen – Jetzt: Lang – " + page + fragment);
        EXPECT_TRUE(routeIs(fragment));
    }
    // Back and forward between them stay in the page as well.
    const std::pair<const char*, std::string> steps[] = {{"back", "#teil2"}, {"forward", "#/konto/einstellungen"}};
    // The two fragments have become history entries of their own, so back leads from the second to
    // the first without leaving the page.
    for (const auto& [action, fragment] : steps) {
        SCOPED_TRACE(action);
        auto result = post("history", {{"action", action}, {"look", false}});
        EXPECT_EQ(text(result), "Erledigt – Jetzt: Lang – " + page + fragment);
        EXPECT_TRUE(routeIs(fragment));
    }
    // An anchor written otherwise than the engine writes it: as text, and
    // with the scheme in capitals. The answer names the engine's address.
    const std::pair<std::string, std::string> written[] = {{page + "#Über", "#%C3%9Cber"},
                                                           {"HTTP" + page.substr(4) + "#teil2", "#teil2"}};
    // Each fragment differs from the one shown before it; otherwise no hashchange would follow.
    // substr(4) cuts off "http" so that the capitals can take its place.
    for (const auto& [url, fragment] : written) {
        SCOPED_TRACE(url);
        auto result = post("navigate", {{"url", url}, {"look", false}});
        EXPECT_EQ(text(result), "Geladen – Jetzt: Lang – " + page + fragment);
        EXPECT_TRUE(routeIs(fragment));
    }
}

TEST_F(NavigationToolsTest, AddressesBeyondAsciiReachTheServerEncodedOnce) {
    // Answers every path not set up otherwise, so the odd addresses below need no page of their
    // own.
    pages.handleOthers([](const HttpRequest& r) { return HttpResponse{.body = "<title>Seite</title>" + r.target}; });
    open("/a", Where::mainWindow);
    // Collects the targets as they arrived at the server. The filter leaves out /a and whatever
    // else the engine asks for.
    auto targets = [&] {
        std::vector<std::string> list;
        for (const auto& r : pages.requests())
            if (r.path.starts_with("/raw/")) list.push_back(r.target);
        return list;
    };
    auto result = post("tab_open", {{"url", pages.url("/raw/Köln?ort=Köln")}, {"look", false}});
    // tab_open has made the new tab the session's current one, so its short id can be looked up
    // there.
    const auto tab = browser().tab(*session->currentTabID.get());
    EXPECT_EQ(text(result), "Geöffnet: Tab " + tab->shortId() + " – Jetzt: Seite – " + pages.url("/raw/K%C3%B6ln?ort=K%C3%B6ln"));
    result = post("navigate", {{"url", pages.url("/raw/Straße/€")}, {"look", false}});
    EXPECT_EQ(text(result), "Geladen – Jetzt: Seite – " + pages.url("/raw/Stra%C3%9Fe/%E2%82%AC"));
    // One request for each address, and each character encoded once. A second encoding would turn
    // %C3 into %25C3.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/raw/K%C3%B6ln?ort=K%C3%B6ln", "/raw/Stra%C3%9Fe/%E2%82%AC"}));
}

TEST_F(NavigationToolsTest, AReloadWhosePageDoesNotComeSaysSo) {
    // Atomic because the handler may run on another thread than the test.
    std::atomic<bool> slow{false};
    pages.handle("/langsam", [&](const HttpRequest&) {
        return HttpResponse{.body = "<title>Langsam</title>",
                            .headers = {{"Cache-Control", "no-store"}},
                            .delay = slow ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(0)};
    });
    auto tab = open("/langsam", Where::workshop);
    // Set only after the page has loaded once. From here on the server waits 60 s, far beyond the
    // 15 s named in the answer, and no-store keeps the reload from being served out of the cache.
    slow = true;
    // Without an action, history reloads. This call takes the full 15 s.
    auto result = post("history", {{"look", false}});
    EXPECT_TRUE(failed(result));
    EXPECT_EQ(text(result), "Nicht neu geladen: Nach 15 s zeigt der Tab „" + pages.url("/langsam") +
                                "“ noch nicht wieder – die Seite lädt noch oder hängt. Später mit look nachsehen.");
}

TEST_F(NavigationToolsTest, ATabClosedWhileItsPageLoadsIsReportedClosed) {
    // The tab is closed (another call's tab_close, the user) once the page
    // the call asked for is on its way.
    std::atomic<bool> slow{false};
    Uuid closing;
    pages.handle("/langsam", [&](const HttpRequest&) {
        HttpResponse r{.body = "<title>Langsam</title>", .headers = {{"Cache-Control", "no-store"}}};
        if (slow) {
            r.delay = std::chrono::milliseconds(10000);
            // The browser is touched only on the main thread, so the closing is posted there,
            // where post() keeps the loop running. The id is copied into the task because closing
            // changes between the cases. The 10 s delay keeps the page pending while the tab goes
            // away.
            postToMain([&, id = closing] {
                if (auto t = browser().tab(id)) browser().close(t);
            });
        }
        return r;
    });
    // One case loads the slow page from another one, the other reloads it, so both kinds of
    // waiting meet a closed tab.
    struct Case {
        const char* tool;
        const char* from;
        Json args;
    } cases[] = {
        {"navigate", "/a", {{"url", pages.url("/langsam")}, {"look", false}}},
        {"history", "/langsam", {{"look", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        // The order matters: the first load must be quick and must not close anything, and closing
        // has to hold the new tab's id before slow is set again.
        slow = false;
        auto tab = open(c.from, Where::mainWindow);
        closing = tab->id;
        slow = true;
        auto result = post(c.tool, c.args);
        EXPECT_TRUE(failed(result));
        EXPECT_EQ(text(result), "Der Tab wurde inzwischen geschlossen – in ihm geschieht nichts mehr.");
        EXPECT_FALSE(browser().tab(tab->id));
    }
}

// A background run must not take over the tab the user is looking at. With no tab of its own,
// navigate makes one in the workshop and leaves the selection alone.
TEST_F(NavigationToolsTest, NavigateInABackgroundRunWithoutATabOpensAnUnselectedOne) {
    auto shown = addTab(pages.url("/a"), /*select=*/true);
    auto bg = conversation(/*background=*/true);
    auto result = post(bg, "navigate", {{"url", pages.url("/b")}, {"look", false}});
    ASSERT_FALSE(failed(result)) << result.dump();
    ASSERT_EQ(browser().tabs->size(), 2u);
    // New tabs are added at the end, so index 1 is the one navigate made.
    auto made = browser().tabs.get()[1];
    EXPECT_EQ(bg->currentTabID.get(), made->id);
    EXPECT_EQ(browser().selectedID.get(), shown->id);
    EXPECT_EQ(Workshop::windowOf(GTK_WIDGET(made->webView())), Workshop::window());
    EXPECT_EQ(text(result), "Geladen – Jetzt: Seite B – " + pages.url("/b"));
}

TEST_F(NavigationToolsTest, SwitchingAndClosingTabs) {
    auto first = addTab(pages.url("/a"), /*select=*/true);
    auto second = addTab(pages.url("/b"));
    auto fg = conversation();
    // Without a current tab a foreground conversation takes the selected one.
    auto result = post(fg, "tab_switch", Json::object());
    // Just one entry: unlike navigate, tab_switch adds no look unless asked.
    EXPECT_EQ(result["content"].size(), 1u);
    EXPECT_EQ(text(result), "Aktueller Tab: " + first->shortId() + " – " + first->displayTitle());
    EXPECT_EQ(fg->currentTabID.get(), first->id);

    result = post(fg, "tab_switch", {{"tab", second->shortId()}});
    EXPECT_EQ(text(result), "Aktueller Tab: " + second->shortId() + " – " + second->displayTitle());
    // In a foreground conversation the switch also changes the tab selected in the browser, not
    // only the conversation's own.
    EXPECT_EQ(browser().selectedID.get(), second->id);
    EXPECT_EQ(fg->currentTabID.get(), second->id);

    result = post(fg, "tab_close", Json::object());
    // The whole result is compared, so an error flag or a further entry would fail here.
    EXPECT_EQ(result, (Json{{"content", Json::array({Json{{"type", "text"}, {"text", "Geschlossen."}}})}}));
    EXPECT_FALSE(browser().tab(second->id));
    // The conversation is left without a current tab; it does not move on to the one still open.
    EXPECT_FALSE(fg->currentTabID.get());

    // A background run has no selected tab to fall back on.
    auto bg = conversation(/*background=*/true);
    result = post(bg, "tab_close", Json::object());
    EXPECT_TRUE(failed(result));
    EXPECT_EQ(text(result), "Kein Tab offen – erst tab_open aufrufen.");
    // The last tab closed leaves a blank one behind.
    result = post(bg, "tab_close", {{"tab", first->shortId()}});
    EXPECT_EQ(text(result), "Geschlossen.");
    ASSERT_EQ(browser().tabs->size(), 1u);
    // The count is 1 as before, so only the new id shows that the old tab was really replaced.
    EXPECT_NE(browser().tabs.get()[0]->id, first->id);
}

TEST_F(NavigationToolsTest, PressKeySendsTrustedKeys) {
    auto tab = open("/feld", Where::workshop);
    struct Case {
        Json key;
        std::string answer;  // empty: the key is unknown
        std::string log;
    };
    // A missing key and a number both mean Enter, but an empty string is an unknown key. Shift+a
    // reaches the page as "A". cmd+a is carried out as an editing command, and the page sees no
    // keydown for it.
    const Case cases[] = {
        {nullptr, "Taste Enter gedrückt", "Enter:true"},
        // Editing shortcuts count when the page's editor can carry them out:
        // nothing has been typed to undo yet.
        {"cmd+z", "", ""},
        {"cmd+a", "Taste cmd+a gedrückt", ""},
        {"Tab", "Taste Tab gedrückt", "Tab:true"},
        {"Shift+Tab", "Taste Shift+Tab gedrückt", "Tab:true:s"},
        {"Shift+a", "Taste Shift+a gedrückt", "A:true:s"},
        {"ArrowDown", "Taste ArrowDown gedrückt", "ArrowDown:true"},
        {5, "Taste Enter gedrückt", "Enter:true"},
        {"F5", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.dump());
        // Tab moves the focus away from the field, so each case starts with an empty log and the
        // focus put back.
        evaluate(tab, "log = []; document.getElementById('f').focus()");
        Json args{{"look", false}};
        if (!c.key.is_null()) args["key"] = c.key;
        auto result = post("press_key", args);
        if (c.answer.empty()) {
            EXPECT_TRUE(failed(result));
            // Works only for cases whose key is a string, as get would throw for null or a number.
            EXPECT_EQ(text(result), "Unbekannte Taste „" + c.key.get<std::string>() + "“.");
        } else {
            EXPECT_EQ(text(result), c.answer + now(tab));
        }
        // The log is checked for refused keys too: nothing may have reached the page.
        EXPECT_EQ(Json::parse(evaluate(tab, "log.join(' ')")).get<std::string>(), c.log);
    }
}

TEST_F(NavigationToolsTest, WaitNeedsNoTab) {
    auto bg = conversation(/*background=*/true);
    // Zero, a negative number and a fraction of a second all count as valid and give the same
    // answer.
    for (const Json& args : {Json{{"seconds", 0}}, Json{{"seconds", -3}}, Json{{"seconds", 0.3}}}) {
        auto result = post(bg, "wait", args);
        EXPECT_EQ(result, (Json{{"content", Json::array({Json{{"type", "text"}, {"text", "Gewartet."}}})}}));
    }
    // Waiting must not open a tab for a run that has none.
    EXPECT_TRUE(browser().tabs->empty());
}

}  // namespace
}  // namespace kv
