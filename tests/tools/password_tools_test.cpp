// The password store tools on the session's real gnome-keyring: who is
// stored for the tab's site, new and given logins, and that no password ever
// comes back in a result, the transcript, "chats.json" or the log.
#include <gtest/gtest.h>

#include "agents/chat_session.h"
#include "base/random.h"
#include "base/text.h"
#include "core/files.h"
#include "core/passwords.h"
#include "mcp/mcp_server.h"
#include "support/claude_stand_in.h"
#include "support/http_server.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "tools/tool_call.h"
#include "tools_fixture.h"

namespace kv {
namespace {

using test::ToolsTest;

// Compares secrets without ever printing them.
#define EXPECT_SECRET(actual, expected) \
    EXPECT_TRUE((actual) == std::optional<std::string>(expected)) << "stored password differs"

// An address of its own on the loopback network: tests running side by side
// on the one keyring never share the tab's host.
std::string loopbackAddress() {
    return "127." + std::to_string(1 + secureRandomBelow(250)) + "." + std::to_string(secureRandomBelow(250)) + "." +
           std::to_string(1 + secureRandomBelow(250));
}

// Ties every login a test makes to one random site, so the tests can share a real keyring. The
// tools write through the store, the helpers look the result up in its entries, and TearDown
// recognises what to delete by the host's ending. A test that saves under another host must either
// set site to it or remove that login itself.
class PasswordToolsTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        // The random part keeps tests running at the same time from seeing each other's logins;
        // the ending .example is reserved, so the name belongs to no real site.
        site = "kv" + secureRandomHex(5) + ".example";
    }
    // Reloads first, so the clean-up works from what the keyring holds now and not from an older
    // list. It must run before the base class takes its environment down.
    void TearDown() override {
        runSync(store.reload());
        // Walks over a copy, because removing a login may change the store's own list during the
        // loop.
        for (const auto& e : std::vector<PasswordEntry>(store.entries.get()))
            if (e.host.ends_with(site)) runSync(store.remove(e));
        ToolsTest::TearDown();
    }
    // The logins this test made.
    std::vector<PasswordEntry> mine() const {
        // The match is on the ending of the host, so "shop." and "konto." in front of the site are
        // counted too.
        std::vector<PasswordEntry> out;
        for (const auto& e : store.entries.get())
            if (e.host.ends_with(site)) out.push_back(e);
        return out;
    }
    // Needs the exact host and user name, including upper and lower case, which lets the tests
    // check how a tool normalised them. An empty user name is a valid key. The entry is returned
    // as a copy and stays usable when the list changes.
    std::optional<PasswordEntry> login(const std::string& host, const std::string& user) const {
        for (const auto& e : store.entries.get())
            if (e.host == host && e.username == user) return e;
        return std::nullopt;
    }

    Passwords& store = Passwords::shared();
    std::string site;
};

TEST_F(PasswordToolsTest, ListWithoutDomainNamesTheLoginsOfTheTabsSite) {
    const std::string ip = loopbackAddress();
    // Makes TearDown delete all three logins below: the ending matches "konto.<ip>" and also
    // "x<ip>", although the tool treats the latter as a different site.
    site = ip;
    test::HttpServer pages(ip);
    pages.serve("/anmelden", "<title>Anmelden</title>");
    ASSERT_TRUE(runSync(store.save(ip, "anna", "Geheim-1", "")));
    ASSERT_TRUE(runSync(store.save("konto." + ip, "", "Geheim-2", "")));
    ASSERT_TRUE(runSync(store.save("x" + ip, "bert", "Geheim-3", "")));

    auto s = conversation();
    auto tab = addTab(pages.url("/anmelden"), true);
    s->currentTabID.set(tab->id);
    // An empty domain is treated like a missing one, so the site comes from the current tab's
    // address.
    auto r = call("passwords_list", {{"domain", ""}}, s);
    EXPECT_FALSE(failed(r));
    // Same host and subdomain, in the store's order; "x<ip>" is another site.
    EXPECT_EQ(text(r), "- " + ip + ": anna\n- konto." + ip + ": (ohne Benutzername)");
    // All three stored passwords begin with this word, so one search covers them.
    EXPECT_EQ(text(r).find("Geheim"), std::string::npos);

    // A tab without a host has no logins.
    auto blank = addTab("about:blank");
    // Naming the tab overrides the conversation's current one, which still shows the page with
    // logins.
    EXPECT_EQ(text(call("passwords_list", {{"tab", blank->shortId()}}, s)), "Keine gespeicherten Zugänge dafür.");
    // Without a domain it needs a tab; a background run has none.
    auto idle = conversation(/*background=*/true);
    // Tabs are open in the browser at this point, yet the background conversation does not borrow
    // one of them.
    EXPECT_EQ(text(call("passwords_list", Json::object(), idle)), "Kein Tab offen – erst tab_open aufrufen.");
}

// Each case pairs a requested length with the one made. Numbers are held between 12 and 40, so 8
// becomes 12, 100 becomes 40 and 31 stays. A missing length, or one given as the text "24", yields
// the default of 20. The last case shows that an empty user name is accepted as long as it is
// given.
TEST_F(PasswordToolsTest, CreateMakesAStrongPasswordAndReportsOnlyItsLength) {
    auto s = conversation();
    auto tab = addTab("about:blank");
    s->currentTabID.set(tab->id);
    const std::string helper = s->helper().name;
    struct Case {
        std::string user;
        Json length;
        std::size_t made;
    } cases[] = {
        {"acht", 8, 12}, {"hundert", 100, 40}, {"ohne", nullptr, 20}, {"text", "24", 20}, {"genau", 31, 31}, {"", 12, 12},
    };
    for (const auto& c : cases) {
        Json args = {{"domain", "https://WWW.Shop." + site + "/konto?neu=1"}, {"username", c.user}};
        // The null case leaves the argument out altogether instead of sending a null.
        if (!c.length.is_null()) args["length"] = c.length;
        auto r = call("password_create", args, s);
        ASSERT_FALSE(failed(r)) << text(r);
        EXPECT_EQ(text(r), "Starkes Passwort für " + c.user + " @ shop." + site + " erzeugt und gespeichert (" +
                               std::to_string(c.made) + " Zeichen). Jetzt mit password_fill in das/die Passwortfeld(er) tippen.");
        auto entry = login("shop." + site, c.user);
        ASSERT_TRUE(entry) << c.user;
        EXPECT_EQ(entry->title, "angelegt von " + helper);
        auto password = runSync(store.password(*entry));
        ASSERT_TRUE(password);
        // size() counts bytes, so this also requires each character of a made password to take one
        // byte.
        EXPECT_EQ(password->size(), c.made);
        EXPECT_EQ(text(r).find(*password), std::string::npos) << "the result names the password";
    }

    // The same login again gets a new password.
    auto before = runSync(store.password(*login("shop." + site, "acht")));
    // The bare host names the same login as the long address above, so this call must replace the
    // entry and not add one.
    ASSERT_FALSE(failed(call("password_create", {{"domain", "shop." + site}, {"username", "acht"}}, s)));
    auto after = runSync(store.password(*login("shop." + site, "acht")));
    EXPECT_TRUE(before && after && *before != *after) << "the password was not replaced";
    // Six cases with six different user names make six logins; the repeated "acht" does not raise
    // the count.
    EXPECT_EQ(mine().size(), 6u);

    // No user name, or no site at all (about:blank has no host).
    EXPECT_EQ(text(call("password_create", {{"domain", site}}, s)), "Domain/Benutzername fehlt.");
    // A number is not accepted as a user name and is handled as if it were missing.
    EXPECT_EQ(text(call("password_create", {{"domain", site}, {"username", 7}}, s)), "Domain/Benutzername fehlt.");
    EXPECT_EQ(text(call("password_create", {{"domain", ""}, {"username", "anna"}}, s)), "Domain/Benutzername fehlt.");
    EXPECT_EQ(text(call("password_save", {{"username", "anna"}, {"password", "x"}}, s)), "Speichern fehlgeschlagen.");
    // The four refused calls left nothing behind in the store.
    EXPECT_EQ(mine().size(), 6u);
}

TEST_F(PasswordToolsTest, SaveStoresWhatItWasGiven) {
    const std::string ip = loopbackAddress();
    test::HttpServer pages(ip);
    pages.serve("/", "<title>Start</title>");
    auto s = conversation();
    auto tab = addTab(pages.url("/"));
    s->currentTabID.set(tab->id);
    const std::string helper = s->helper().name;

    // The umlaut and the euro sign take several bytes in UTF-8, so a wrong conversion on the way
    // to the keyring would show.
    const std::string secret = "Kv-" + secureRandomHex(8) + "-ä€";
    // The host is stored in small letters while the user name keeps its capital, as the lookup
    // below requires.
    auto r = call("password_save", {{"domain", "Konto." + site}, {"username", "Anna"}, {"password", secret}}, s);
    EXPECT_EQ(text(r), "Zugang gespeichert.");
    auto entry = login("konto." + site, "Anna");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, "gespeichert von " + helper);
    EXPECT_SECRET(runSync(store.password(*entry)), secret);

    // Missing or mistyped user name and password count as empty.
    EXPECT_EQ(text(call("password_save", {{"domain", "leer." + site}, {"password", 5}}, s)), "Zugang gespeichert.");
    auto empty = login("leer." + site, "");
    ASSERT_TRUE(empty);
    EXPECT_SECRET(runSync(store.password(*empty)), "");

    // Without a domain the tab's site is used.
    EXPECT_EQ(text(call("password_save", {{"username", "bert"}, {"password", secret}}, s)), "Zugang gespeichert.");
    auto here = login(ip, "bert");
    ASSERT_TRUE(here);
    EXPECT_SECRET(runSync(store.password(*here)), secret);
    // This login sits under the server's address, which does not end in site, so TearDown would
    // leave it in the keyring.
    runSync(store.remove(*here));
}

TEST_F(PasswordToolsTest, AGivenPasswordNeverReachesTranscriptChatsFileOrLog) {
    auto& endpoint = MCPServer::shared();
    // The entry point is set before the endpoint starts, and the wait below ensures it is ready
    // before the conversation sends anything.
    endpoint.setToolCallEntry(Tools::entry);
    endpoint.start();
    ASSERT_TRUE(endpoint.readyWaiter().get());
    test::ClaudeStandIn cli;
    addTab("about:blank", true);
    auto s = AgentHub::shared().panelSession();

    const std::string given = "Kv-" + secureRandomHex(8);
    auto mcp = [](const std::string& id, const std::string& name, Json args) {
        return Json{{"mcp", {{"id", id}, {"name", name}, {"arguments", std::move(args)}}}};
    };
    // One scripted turn makes three tool calls, then speaks and ends. It covers a password handed
    // in, one the tool makes itself, and one handed in to a call that fails.
    cli.script(Json::array({Json{{"turns", Json::array({Json::array({
        mcp("toolu_1", "password_save", {{"domain", site}, {"username", "anna"}, {"password", given}}),
        mcp("toolu_2", "password_create", {{"domain", site}, {"username", "bert"}}),
        mcp("toolu_3", "password_save", {{"password", given}}),  // fails: about:blank has no site
        Json{{"say", "Erledigt."}},
        Json{{"result", {{"cost", 0.001}, {"text", "Erledigt."}}}},
    })})}}}));
    s->send("Speichere den Zugang", false, false);
    ASSERT_TRUE(test::waitUntil([&] { return !s->isRunning.get(); }, std::chrono::seconds(60)));

    auto entry = login(site, "bert");
    ASSERT_TRUE(entry);
    // The made password appears in no result, so the store is the one place to learn it. Checking
    // its length also matters for the searches below: an empty string would be found in every
    // text.
    const auto made = runSync(store.password(*entry));
    ASSERT_TRUE(made && made->size() == 20u);
    ASSERT_TRUE(login(site, "anna"));

    std::vector<std::string> seen;
    // Collects both the visible line and the optional detail, since a password could slip into
    // either.
    for (const auto& m : s->messages.get()) {
        seen.push_back(m.text);
        if (m.detail) seen.push_back(*m.detail);
    }
    // The order is the request at 0, the three tools with their details at 1 to 6, and the answer
    // at 7.
    ASSERT_EQ(seen.size(), 8u);  // the request, three tool lines with details, the answer
    EXPECT_EQ(seen[1], "Speichert einen Zugang");
    EXPECT_EQ(seen[2], "Zugang gespeichert.");
    EXPECT_EQ(seen[6], "Speichern fehlgeschlagen.");
    // Writes the conversation out now, so the file read next already contains this turn.
    AgentHub::shared().save();
    seen.push_back(test::readFile(Files::dir() / "chats.json"));
    seen.push_back(test::readFile(test::logPath()));
    for (const auto& place : seen) {
        EXPECT_EQ(place.find(given), std::string::npos) << "a given password was written out";
        EXPECT_EQ(place.find(*made), std::string::npos) << "a made password was written out";
    }
    // The chats file is the last but one entry, before the log. Finding the turn in it shows that
    // the searches above did not pass merely because the file was empty.
    EXPECT_NE(seen[seen.size() - 2].find("Zugang gespeichert."), std::string::npos) << "chats.json holds the turn";
}

}  // namespace
}  // namespace kv
