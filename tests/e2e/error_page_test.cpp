// A page that cannot be loaded, in the running program: the tab shows the
// program's German page for the address asked for, and going back and forth
// passes it like any other page.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/private_display.h"
#include "support/refusing_proxy.h"
#include "support/test_env.h"
#include "support/x_tools.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::textOf;

TEST(ErrorPage, ARefusedConnectionShowsTheGermanPageForTheAddressAskedFor) {
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << kv::test::readFile(k.outputFile());
    const std::string address = "http://127.0.0.1:" + std::to_string(kv::test::closedPort()) + "/seite";
    k.send("open " + address);
    std::string listed;
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        listed = textOf(k.callTool("tabs_list"));
        return listed.find(" | Verbindung abgelehnt | " + address) != std::string::npos;
    })) << listed;
    const std::string read = textOf(k.callTool("read_page"));
    EXPECT_NE(read.find("Titel: Verbindung abgelehnt\nAdresse: " + address + "\n"), std::string::npos) << read;
    EXPECT_NE(read.find("## Text\nVerbindung abgelehnt\n\n" + address + "\n\nDer Server hat die Verbindung abgelehnt."),
              std::string::npos)
        << read;
}

// The window on a display of the test's own, with a page of the test's server.
class TypedAddresses : public testing::Test {
protected:
    // Starts the program with its window and shows page A in the selected tab.
    void startWithPageA() {
        server.serve("/a", "<title>Seite A</title>a");
        k.setEnvironment("DISPLAY", display.name());
        k.placeWindow(1280, 860);
        ASSERT_TRUE(k.start()) << kv::test::readFile(k.outputFile());
        ASSERT_TRUE(KalvorineInstance::waitFor(
            [&] { return !(window = kv::test::windowOf(display.name(), k.pid(), "Kalvorine")).empty(); }));
        k.send("open " + a());
        ASSERT_TRUE(shows("Seite A", a())) << listed;
    }

    std::string a() const { return server.url("/a"); }
    std::string x(const std::vector<std::string>& argv) { return kv::test::runOnDisplay(display.name(), argv); }
    // Keys as the keyboard sends them, to the main window.
    void keys(const std::string& combination) {
        x({"xdotool", "windowfocus", "--sync", window});
        x({"xdotool", "key", "--clearmodifiers", combination});
    }
    // What the user types into the address field, then Return.
    void type(const std::string& address) {
        keys("ctrl+l");
        x({"xdotool", "type", "--delay", "20", address});
        keys("Return");
    }
    // The selected tab comes to rest at the page.
    bool shows(const std::string& title, const std::string& url) {
        return KalvorineInstance::waitFor([&] {
            listed = textOf(k.callTool("tabs_list"));
            return listed.find(" | " + title + " | " + url + " (der Nutzer sieht diesen") != std::string::npos;
        });
    }

    kv::test::HttpServer server;
    kv::test::PrivateDisplay display{1600, 1000};
    KalvorineInstance k;
    std::string window, listed;
};

// Pages A, a blocked port and B, typed into the address field.
class BlockedPortHistory : public TypedAddresses {
protected:
    void SetUp() override {
        server.serve("/b", "<title>Seite B</title>b");
        ASSERT_NO_FATAL_FAILURE(startWithPageA());
        type(blocked);
        ASSERT_TRUE(shows("Port gesperrt", blocked)) << listed;
        type(b());
        ASSERT_TRUE(shows("Seite B", b())) << listed;
    }

    std::string b() const { return server.url("/b"); }

    const std::string blocked = "http://localhost:9/";
};

TEST_F(BlockedPortHistory, BackAndForwardKeysPassTheErrorPageToTheFirstPageAndBack) {
    const std::pair<std::string, std::pair<std::string, std::string>> steps[] = {
        {"alt+Left", {"Port gesperrt", blocked}},
        {"alt+Left", {"Seite A", a()}},
        {"alt+Right", {"Port gesperrt", blocked}},
        {"alt+Right", {"Seite B", b()}},
    };
    for (const auto& [combination, page] : steps) {
        SCOPED_TRACE(combination);
        keys(combination);
        ASSERT_TRUE(shows(page.first, page.second)) << listed;
    }
}

TEST_F(BlockedPortHistory, TheHistoryToolPassesTheErrorPageToTheFirstPageAndBack) {
    const std::pair<std::string, std::pair<std::string, std::string>> moves[] = {
        {"back", {"Port gesperrt", blocked}},
        {"back", {"Seite A", a()}},
        {"forward", {"Port gesperrt", blocked}},
        {"forward", {"Seite B", b()}},
    };
    for (const auto& [action, page] : moves) {
        SCOPED_TRACE(action);
        // The answer names the page the tab has come to.
        const std::string answer = textOf(k.callTool("history", Json{{"action", action}, {"look", false}}));
        EXPECT_NE(answer.find(page.first + " – " + page.second), std::string::npos) << answer;
        ASSERT_TRUE(shows(page.first, page.second)) << listed;
    }
}

// Started with https_proxy naming a proxy that reaches no server: each https
// address the user opens, typed or searched for, ends on the error page that
// names it, and the tab no longer shows the page before.
TEST_F(TypedAddresses, AnHttpsAddressBehindAProxyThatReachesNoServerGetsTheErrorPage) {
    kv::test::RefusingProxy proxy;
    k.setEnvironment("https_proxy", proxy.url());
    ASSERT_NO_FATAL_FAILURE(startWithPageA());
    struct Case {
        std::string typed, address, tunnel;
        std::string named;  // how the page names the address, or its start
    };
    const Case cases[] = {
        {"https://kalvorine.invalid/seite", "https://kalvorine.invalid/seite", "kalvorine.invalid:443",
         "https://kalvorine.invalid/seite\n"},
        {"wetter morgen", "https://duckduckgo.com/?q=wetter%20morgen", "duckduckgo.com:443",
         "https://duckduckgo.com/?q=wetter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        ASSERT_TRUE(shows("Seite nicht geladen", c.address)) << listed;
        const std::string read = textOf(k.callTool("read_page"));
        EXPECT_NE(read.find("## Text\nSeite nicht geladen\n\n" + c.named), std::string::npos) << read;
        const auto tunnels = proxy.tunnels();
        EXPECT_NE(std::find(tunnels.begin(), tunnels.end(), c.tunnel), tunnels.end());
        // Back to the page before, for the next address.
        keys("alt+Left");
        ASSERT_TRUE(shows("Seite A", a())) << listed;
    }
}
