// A page that cannot be loaded, in the running program: the tab shows the
// program's German page for the address asked for, and going back and forth
// passes it like any other page.
#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/private_display.h"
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

// Pages A, a blocked port and B, typed into the address field of the window
// on a display of the test's own.
class BlockedPortHistory : public testing::Test {
protected:
    void SetUp() override {
        server.serve("/a", "<title>Seite A</title>a");
        server.serve("/b", "<title>Seite B</title>b");
        k.setEnvironment("DISPLAY", display.name());
        std::filesystem::create_directories(k.dataDir());
        kv::test::writeFile(k.dataDir() / "hauptfenster.json",
                            Json{{"x", 0}, {"y", 0}, {"width", 1280}, {"height", 860}}.dump());
        ASSERT_TRUE(k.start()) << kv::test::readFile(k.outputFile());
        ASSERT_TRUE(KalvorineInstance::waitFor(
            [&] { return !(window = kv::test::windowOf(display.name(), k.pid(), "Kalvorine")).empty(); }));
        k.send("open " + a());
        ASSERT_TRUE(shows("Seite A", a())) << listed;
        type(blocked);
        ASSERT_TRUE(shows("Port gesperrt", blocked)) << listed;
        type(b());
        ASSERT_TRUE(shows("Seite B", b())) << listed;
    }

    std::string a() const { return server.url("/a"); }
    std::string b() const { return server.url("/b"); }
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

    const std::string blocked = "http://localhost:9/";
    kv::test::HttpServer server;
    kv::test::PrivateDisplay display{1600, 1000};
    KalvorineInstance k;
    std::string window, listed;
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
