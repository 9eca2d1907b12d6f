// The inline tools end to end: a "tools/call" POST to the real endpoint with a
// conversation's token, answered with the tools' German texts.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include "base/text.h"
#include "core/passwords.h"
#include "core/store.h"
#include "mcp/mcp_server.h"
#include "mcp_post.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "tools/tool_call.h"
#include "tools/vask/vask_tools.h"
#include "tools/workshop.h"
#include "tools_fixture.h"

namespace kv {
namespace {

using test::ToolsTest;

// Fixture for tests that go through HTTP: each test has a tool server of its own, with the tools'
// entry point behind it, and a second small server for the pages that tabs load. Tests post a call
// by name, then check both the answer and the state the call left in the shared browser, hub or
// store.
class InlineToolsTest : public ToolsTest {
protected:
    // The order matters: the entry point is in place before the server starts, so no request can
    // meet a server without tools, and the port is only known once the ready waiter delivers it.
    void SetUp() override {
        ToolsTest::SetUp();
        server.setToolCallEntry(Tools::entry);
        server.start();
        port = server.readyWaiter().get();
    }
    // The conversation is named by the path alone, through its token; the server's secret goes
    // along separately.
    Json post(const std::shared_ptr<ChatSession>& s, const std::string& name, const Json& args = Json::object()) {
        return test::postToolCall(port, server.secret(), "/mcp/" + s->token, name, args);
    }
    // Takes the raw path, so a test can use tokens that no conversation holds, or the /vask/
    // branch. The valid secret is still sent, so a refusal here is about the path and not about
    // the secret.
    Json postPath(const std::string& path, const std::string& name) {
        return test::postToolCall(port, server.secret(), path, name, Json::object());
    }

    // Port 0 is just the value before SetUp has learned the real one.
    MCPServer server;
    int port = 0;
    test::HttpServer pages;
};

TEST_F(InlineToolsTest, TheTokenChoosesTheConversation) {
    auto s = conversation();
    auto ok = post(s, "tabs_list");
    // Compared as a whole: with no tabs the answer is still one text item, with an empty text, and
    // an extra error flag or a second item would fail the test.
    EXPECT_EQ(ok, (Json{{"content", Json::array({Json{{"type", "text"}, {"text", ""}}})}}));

    auto unknown = postPath("/mcp/0123456789abcdef0123456789abcdef", "tabs_list");
    EXPECT_EQ(text(unknown), "Unbekannte Sitzung.");
    EXPECT_TRUE(failed(unknown));
    // Outside test mode "test" is a token like any other.
    EXPECT_EQ(text(postPath("/mcp/test", "tabs_list")), "Unbekannte Sitzung.");
    // The two refusals read the same, for a token without a conversation here and for a real
    // conversation below.
    EXPECT_EQ(text(postPath("/vask/test", "status")), "vask ist für diesen Helfer nicht freigegeben.");
    // The helper has not switched the cluster on.
    EXPECT_EQ(text(postPath("/vask/" + s->token, "status")), "vask ist für diesen Helfer nicht freigegeben.");

    // A conversation that left the hub is unknown.
    AgentHub::shared().deleteSession(s);
    // The test still holds the conversation, so its token can be read; the call fails because the
    // hub no longer lists it.
    EXPECT_EQ(text(post(s, "tabs_list")), "Unbekannte Sitzung.");
}

TEST_F(InlineToolsTest, TabsListNamesEachTabWithItsNotes) {
    auto s = conversation();
    pages.serve("/a", "<title>Erste</title>");
    auto first = addTab(pages.url("/a"), /*select=*/true);
    // The page loads asynchronously and the expected line contains its title, so the list is asked
    // for only after the title has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return first->title.get() == "Erste"; }));
    s->currentTabID.set(first->id);
    // Put into the list directly and never loaded, this tab is the one reported as asleep, while
    // the about:blank tab opened after it shows its address.
    auto sleeping = BrowserTab::create();
    browser().tabs.modify([&](auto& list) { list.push_back(sleeping); });
    auto awake = addTab("about:blank");

    // One line per tab in list order: short id, title, address, then the notes in brackets. Lines
    // are joined without a trailing line feed, and a tab without a title reads "Neuer Tab".
    EXPECT_EQ(text(post(s, "tabs_list")),
              first->shortId() + " | Erste | " + pages.url("/a") + " (der Nutzer sieht diesen, dein aktueller)\n" +
                  sleeping->shortId() + " | Neuer Tab | leer (schläft)\n" + awake->shortId() +
                  " | Neuer Tab | about:blank");
}

TEST_F(InlineToolsTest, TabOpenPlacesSelectsAndClaims) {
    // No title: the engine may report one after the load has finished, so the
    // answer would name either the title or the host.
    pages.serve("/neu", "<p>da</p>");
    // The three tabs stand at 0, 1 and 2. Opening after the middle one puts the new tab at 2 and
    // moves the right one to 3, which tells this apart from appending at the end.
    auto left = addTab("about:blank", /*select=*/true);
    auto middle = addTab("about:blank");
    auto right = addTab("about:blank");

    // Foreground: after the conversation's current tab, selected.
    auto fg = conversation();
    fg->currentTabID.set(middle->id);
    auto r = post(fg, "tab_open", {{"url", pages.url("/neu")}, {"look", false}});
    ASSERT_FALSE(failed(r)) << text(r);
    const auto& tabs = browser().tabs.get();
    ASSERT_EQ(tabs.size(), 4u);
    auto opened = tabs[2];
    EXPECT_EQ(tabs[3], right);
    EXPECT_EQ(browser().selectedID.get(), opened->id);
    EXPECT_EQ(fg->currentTabID.get(), opened->id);
    // The new tab is claimed: it carries the conversation's id, besides being its current tab.
    EXPECT_EQ(opened->agentSessionID.get(), fg->id);
    EXPECT_EQ(text(r), "Geöffnet: Tab " + opened->shortId() + " – Jetzt: 127.0.0.1 – " + pages.url("/neu"));

    // Background, without a current tab: after the selected tab, not selected,
    // rendered off screen.
    browser().select(left);
    // The first opening had changed the selection, so the left tab was selected again above. The
    // new tab therefore belongs at index 1, directly after it, and the selection must stay where
    // it is.
    auto bg = conversation(/*background=*/true);
    auto r2 = post(bg, "tab_open", {{"url", pages.url("/neu")}, {"look", false}});
    ASSERT_FALSE(failed(r2)) << text(r2);
    auto hidden = browser().tabs.get()[1];
    EXPECT_EQ(bg->currentTabID.get(), hidden->id);
    EXPECT_EQ(browser().selectedID.get(), left->id);
    ASSERT_NE(hidden->webView(), nullptr);
    EXPECT_EQ(Workshop::windowOf(GTK_WIDGET(hidden->webView())), Workshop::window());
    EXPECT_EQ(text(r2), "Geöffnet: Tab " + hidden->shortId() + " – Jetzt: 127.0.0.1 – " + pages.url("/neu"));

    // With the look flag on, the opening is reported and the look follows.
    auto r3 = post(bg, "tab_open", {{"url", "about:blank"}});
    EXPECT_FALSE(failed(r3));
    // Three items in a fixed order: the report of the opening, the picture, and the look's
    // description.
    ASSERT_EQ(r3["content"].size(), 3u) << r3.dump();
    EXPECT_EQ(text(r3).rfind("Geöffnet: Tab ", 0), 0u);
    EXPECT_EQ(r3["content"][1]["type"], "image");
    EXPECT_EQ(r3["content"][2]["text"].get<std::string>().rfind("Titel: ", 0), 0u);
}

TEST_F(InlineToolsTest, HistorySearch) {
    // The answer writes dates in the locale's language and the default time zone, so both are
    // pinned; otherwise the expected strings would depend on the machine.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    std::vector<HistoryEntry> history;
    // 2026-12-15 08:30:00 UTC is 09:30 in Berlin.
    const Date visit = Date::fromUnix(1797323400);
    // Thirty matches with the same date, more than the answer holds: the 25 lines expected below
    // show the limit, and "Äpfel 0" in the first line shows that the list's order is kept.
    for (int i = 0; i < 30; ++i)
        history.push_back({Uuid::random(), "https://obst.example/" + std::to_string(i), "Äpfel " + std::to_string(i), visit});
    history.push_back({Uuid::random(), "https://anderes.example/", "Birnen", visit});
    // The title is empty, so a match can only come from the address, whose host is in punycode and
    // whose path is percent-encoded.
    history.push_back({Uuid::random(), "https://xn--mnchen-3ya.example/Gr%C3%BC%C3%9Fe", "", visit});
    Store::shared().history.set(history);

    auto s = conversation();
    // The capital Ä has to find "Äpfel", so ignoring case must work beyond ASCII.
    auto found = text(post(s, "history_search", {{"query", "ÄPFEL"}}));
    auto lines = splitKeepingEmpty(found, '\n');
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "- 15. Dez. 2026, 09:30 [Äpfel 0](https://obst.example/0)");
    EXPECT_EQ(text(post(s, "history_search", {{"query", "ANDERES.example"}})),
              "- 15. Dez. 2026, 09:30 [Birnen](https://anderes.example/)");
    // An empty query finds nothing, rather than matching every entry.
    EXPECT_EQ(text(post(s, "history_search", {{"query", ""}})), "Nichts im Verlauf.");
    EXPECT_EQ(text(post(s, "history_search", {{"query", "kirschen"}})), "Nichts im Verlauf.");
    // Found as the address reads, named as the engine has it.
    for (const char* query : {"Grüße", "ü", "MÜNCHEN"})
        EXPECT_EQ(text(post(s, "history_search", {{"query", query}})),
                  "- 15. Dez. 2026, 09:30 [](https://xn--mnchen-3ya.example/Gr%C3%BC%C3%9Fe)")
            << query;
    // The environment belongs to the whole process; left set, the German locale would reach tests
    // that run later.
    unsetenv("LC_ALL");
}

TEST_F(InlineToolsTest, BookmarksListAndClipboard) {
    auto s = conversation();
    EXPECT_EQ(text(post(s, "bookmarks")), "");
    Store::shared().bookmarks.set({{Uuid::random(), "https://a.example/", "A"}, {Uuid::random(), "https://b.example/x", "B b"}});
    // A missing action, "list" and the capitalised "Add" all answer with the list.
    for (Json args : {Json::object(), Json{{"action", "list"}}, Json{{"action", "Add"}}})
        EXPECT_EQ(text(post(s, "bookmarks", args)), "- [A](https://a.example/)\n- [B b](https://b.example/x)");

    EXPECT_EQ(text(post(s, "clipboard", {{"text", "Grüße ✓ \"zitiert\""}})), "In der Zwischenablage.");
    // GTK hands back a newly allocated string, or null when there is no text, hence the check
    // before comparing and the g_free after.
    char* onBoard = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(onBoard, nullptr);
    EXPECT_STREQ(onBoard, "Grüße ✓ \"zitiert\"");
    g_free(onBoard);
}

TEST_F(InlineToolsTest, TriggersAreCreatedAndListed) {
    auto s = conversation();  // of the first helper, Zerla
    EXPECT_EQ(text(post(s, "trigger_list")), "Keine Auslöser.");
    // The cases also cover the lenient readings. The helper's name ignores case, umlauts included,
    // and an unknown name falls back to the conversation's own helper. Empty parts between colons
    // are skipped, so "::7::5" is 07:05. A daily of "7" is no time of day, so every_minutes
    // decides, and 2 is raised to 5. Full hours are shown as hours, 120 as 2 h, but 90 stays in
    // minutes.
    struct Case {
        Json args;
        std::string answer;
    } cases[] = {
        {{{"helper", "SPÜRNASE"}, {"title", "Morgens"}, {"prompt", "Wetter"}, {"daily", "07:30"}},
         "Auslöser angelegt: Spürnase, täglich 07:30."},
        {{{"daily", "::7::5"}}, "Auslöser angelegt: Zerla, täglich 07:05."},
        {{{"daily", "0:0"}}, "Auslöser angelegt: Zerla, täglich 00:00."},
        {{{"daily", "23:59"}}, "Auslöser angelegt: Zerla, täglich 23:59."},
        {{{"helper", "Niemand"}, {"daily", "7"}, {"every_minutes", 2}}, "Auslöser angelegt: Zerla, alle 5 min."},
        {{{"every_minutes", 120.0}}, "Auslöser angelegt: Zerla, alle 2 h."},
        {{{"every_minutes", 90}}, "Auslöser angelegt: Zerla, alle 90 min."},
    };
    const Date before = Date::now();
    for (const auto& c : cases) EXPECT_EQ(text(post(s, "trigger_create", c.args)), c.answer) << c.args.dump();

    // Times no clock shows are refused instead of making a trigger that never runs.
    for (const char* bad : {"24:00", "7:60", "-1:30", "12:-5", "99:99", "a:b", "7", ""}) {
        auto r = post(s, "trigger_create", {{"daily", bad}});
        EXPECT_TRUE(failed(r)) << bad;
        EXPECT_EQ(text(r), "daily (HH:MM) oder every_minutes angeben.") << bad;
    }
    // An impossible time with both parts is refused even though every_minutes is valid; the lone
    // "7" in the cases above let the interval take over.
    EXPECT_EQ(text(post(s, "trigger_create", {{"daily", "25:00"}, {"every_minutes", 10}})),
              "daily (HH:MM) oder every_minutes angeben.");

    const auto& triggers = AgentHub::shared().triggers.get();
    // Seven accepted cases, seven triggers: none of the refused calls left one behind.
    ASSERT_EQ(triggers.size(), 7u);
    const auto& first = triggers[0];
    EXPECT_EQ(first.helperID, AgentHub::shared().helpers.get()[1].id);
    EXPECT_EQ(first.title, "Morgens");
    EXPECT_EQ(first.prompt, "Wetter");
    EXPECT_TRUE(first.enabled);
    // A new trigger already has a last run, no earlier than the moment before the calls were made.
    ASSERT_TRUE(first.lastRun);
    EXPECT_GE(*first.lastRun, before);
    EXPECT_EQ(triggers[1].title, "Auftrag");
    EXPECT_EQ(triggers[1].prompt, "");

    // The prompt becomes 82 characters long. The list cuts it to 80, the 79 x and the ä; counted
    // in bytes, the cut would fall inside the two-byte ä.
    AgentHub::shared().triggers.modify([](auto& list) {
        list[1].enabled = false;
        list[1].prompt = std::string(79, 'x') + "äöü";
    });
    auto lines = splitKeepingEmpty(text(post(s, "trigger_list")), '\n');
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "- Morgens (Spürnase, täglich 07:30, an): Wetter");
    EXPECT_EQ(lines[1], "- Auftrag (Zerla, täglich 07:05, aus): " + std::string(79, 'x') + "ä");
    EXPECT_EQ(lines[4], "- Auftrag (Zerla, alle 5 min, an): ");
}

TEST_F(InlineToolsTest, PasswordsListByDomainShowsWhoButNeverThePassword) {
    // A random name keeps entries already in the shared store from matching. It is lowercase
    // because the answers are expected to show it that way.
    const std::string site = "kv" + lowercased(Uuid::random().shortId()) + ".example";
    auto& store = Passwords::shared();
    // Saved with scheme, www and path, but listed below as the bare host.
    ASSERT_TRUE(runSync(store.save("https://www." + site + "/login", "anna", "Geheim-1", "")));
    ASSERT_TRUE(runSync(store.save("konto." + site, "", "Geheim-2", "")));
    ASSERT_TRUE(runSync(store.save("anderes-" + site, "bert", "Geheim-3", "")));

    auto s = conversation();
    // Plain substring tests both ways, in the store's order (by host).
    const std::string anna = "- " + site + ": anna", konto = "- konto." + site + ": (ohne Benutzername)",
                      bert = "- anderes-" + site + ": bert";
    // An entry is listed when its host contains the asked domain or the other way round. The bare
    // site is part of all three hosts. "login.konto." plus the site contains the konto host and
    // the bare one, but not the "anderes-" host. Replacing the leading "kv" with "zz" leaves
    // nothing in common.
    struct Case {
        std::string domain;
        std::string answer;
    } cases[] = {
        {site, bert + "\n" + konto + "\n" + anna},
        {"https://WWW." + site + "/x", bert + "\n" + konto + "\n" + anna},
        {"login.konto." + site, konto + "\n" + anna},
        {"anderes-" + site, bert + "\n" + anna},
        {"nirgends-" + site, anna},
        {"zz" + site.substr(2), "Keine gespeicherten Zugänge dafür."},
    };
    for (const auto& c : cases) {
        auto answer = text(post(s, "passwords_list", {{"domain", c.domain}}));
        EXPECT_EQ(answer, c.answer) << c.domain;
        // All three passwords begin with this word, so one search covers them.
        EXPECT_EQ(answer.find("Geheim"), std::string::npos);
    }
    // Loops over a copy, because removing an entry changes the store's own list.
    for (const auto& e : std::vector<PasswordEntry>(store.entries.get()))
        if (e.host.find(site) != std::string::npos) runSync(store.remove(e));
}

TEST_F(InlineToolsTest, RememberAndNotify) {
    auto s = conversation();
    EXPECT_EQ(text(post(s, "remember", {{"text", "  mag grünen Tee \n"}})), "Gemerkt.");
    // The text is stored without the blanks and line feed around it, in the memory of the
    // conversation's helper, here the first one.
    EXPECT_EQ(AgentHub::shared().helpers.get()[0].memory.back(), "mag grünen Tee");
    EXPECT_EQ(text(post(s, "remember", {{"text", "\n \t"}})), "Leerer Text.");

    const char* log = g_getenv("KV_NOTIFY_LOG");
    ASSERT_NE(log, nullptr) << "run inside scripts/test-session.sh";
    // The random id makes the text unique, so an older line in the log cannot pass for this
    // notification.
    const std::string body = "Fertig: " + Uuid::random().str();
    EXPECT_EQ(text(post(s, "notify", {{"text", body}})), "Mitteilung gesendet.");
    const std::string expected = "\"Zerla\" \"" + body + "\"";
    // The log is written outside this call, so the test waits up to ten seconds for the line,
    // which has the helper's name as its title.
    EXPECT_TRUE(test::waitUntil([&] { return test::readFile(log).find(expected) != std::string::npos; },
                                std::chrono::seconds(10)))
        << test::readFile(log);
}

TEST_F(InlineToolsTest, InTestModeTheTokenTestReachesOneHiddenConversation) {
    // The server runs threads, and a plain fork would copy only the calling one. This style starts
    // the test program afresh for the child, which runs SetUp again and so has a working server.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto client = dir_.path() / "vask";
    test::writeFile(client, "#!/bin/sh\necho bereit $1\n");
    chmod(client.c_str(), 0755);
    // The block runs in a child process, so the test mode variable and the replaced client path
    // never reach the other tests.
    EXPECT_EXIT(
        {
            setenv("KALVORINE_TEST", "1", 1);
            VaskTools::clientPath() = client;
            std::string problems;
            auto expect = [&](bool ok, const std::string& what) {
                // Failed expectations inside the child would not count in the parent. They are
                // collected as text instead, printed at the end, and turned into the exit code the
                // parent checks.
                if (!ok) problems += what + "\n";
            };
            auto first = Tools::testSessionFor("test");
            expect(first != nullptr, "no test conversation");
            expect(Tools::testSessionFor("test") == first, "not the same conversation");
            expect(Tools::testSessionFor("Test") == nullptr, "the token is exact");
            expect(first && first->helperID.get() == AgentHub::shared().helpers.get()[0].id, "not the first helper");
            for (const auto& s : AgentHub::shared().sessions.get()) expect(s != first, "listed in the hub");

            expect(text(postPath("/mcp/test", "remember")) == "Leerer Text.", "remember through the test token");
            auto tab = addTab("about:blank");
            first->currentTabID.set(tab->id);
            expect(text(postPath("/mcp/test", "tabs_list")).find("dein aktueller") != std::string::npos,
                   "the same conversation on every call");
            // The cluster is open to every conversation in test mode.
            auto other = conversation();
            expect(text(postPath("/vask/test", "status")) == "bereit status\n", "cluster through the test token");
            expect(text(postPath("/vask/" + other->token, "auftraege")) == "bereit auftraege\n",
                   "cluster for a helper without it");
            std::cerr << problems;
            std::exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kv
