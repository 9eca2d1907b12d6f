// Pages that make their own address as long as they like, in the running
// program's window: 200,000 ü, put there by history.replaceState and by
// loading, every second anew, and a start with such an address in the tab
// session. The window answers throughout (its main thread comes to rest
// between the page's moves), comes up as fast as with a short address, and
// the tools still name the exact address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/main_thread_rest.h"
#include "support/private_display.h"
#include "support/test_env.h"
#include "support/x_tools.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::textOf;

namespace {

constexpr int umlauts = 200000;

std::string repeated(const std::string& piece, int n) {
    std::string out;
    out.reserve(piece.size() * std::size_t(n));
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// The page's number, from the start of its query ("3üüü…" is 3).
int numberOf(const std::string& query) { return std::atoi(query.c_str()); }

class LongAddress : public testing::Test {
protected:
    void SetUp() override {
        // Moves itself every second by replaceState; the title counts the moves.
        server.serve("/ersetzt", "<script>let i = 0; function move() { history.replaceState(null, '', '/ersetzt?' + ++i + "
                                 "'ü'.repeat(" + std::to_string(umlauts) + ")); document.title = 'Zug ' + i; }"
                                 "move(); setInterval(move, 1000);</script>");
        // Loads the next such address a second after it came.
        server.handle("/geladen", [](const kv::test::HttpRequest& r) {
            const int n = numberOf(r.query);
            return kv::test::HttpResponse{
                .body = "<title>Geladen " + std::to_string(n) + "</title><script>setTimeout(() => location.href = "
                        "'/geladen?" + std::to_string(n + 1) + "' + 'ü'.repeat(" + std::to_string(umlauts) +
                        "), 1000)</script>"};
        });
        k.setEnvironment("DISPLAY", display.name());
        k.placeWindow(1280, 860);
    }

    // The address of the page's nth move, as the engine writes it.
    std::string address(const std::string& path, int n) const {
        return server.url(path + "?" + std::to_string(n)) + repeated("%C3%BC", umlauts);
    }
    // Starts the program and waits for its window; answers the main thread's
    // time until the window showed.
    std::chrono::milliseconds startWindow() {
        EXPECT_TRUE(k.start()) << kv::test::readFile(k.outputFile());
        EXPECT_TRUE(KalvorineInstance::waitFor(
            [&] { return !kv::test::windowOf(display.name(), k.pid(), "Kalvorine").empty(); }));
        return kv::test::mainThreadTime(k.pid());
    }
    // The page's move the selected tab shows, named exactly by the tools;
    // -1 while it shows none.
    int shownMove(const std::string& title, const std::string& path) {
        listed = textOf(k.callTool("tabs_list"));
        const std::string before = " | " + title + " ";
        const auto at = listed.find(before);
        if (at == std::string::npos) return -1;
        const int n = std::atoi(listed.c_str() + at + before.size());
        const std::string line = before + std::to_string(n) + " | " + address(path, n) + " (der Nutzer sieht diesen";
        return n > 0 && listed.compare(at, line.size(), line) == 0 ? n : -1;
    }
    // Move after move, the main thread comes to rest between two of them.
    void restsThroughout(const std::string& title, const std::string& path) {
        int last = -1;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            int now = -1;
            ASSERT_TRUE(KalvorineInstance::waitFor([&] { return (now = shownMove(title, path)) > last; }))
                << listed.substr(0, 300);
            last = now;
            EXPECT_TRUE(kv::test::comesToRest(k.pid()));
        }
    }

    kv::test::HttpServer server;
    kv::test::PrivateDisplay display{1280, 860};
    KalvorineInstance k;
    std::string listed;
};

}  // namespace

TEST_F(LongAddress, APageThatReplacesItsAddressLeavesTheWindowAnswering) {
    startWindow();
    k.send("open " + server.url("/ersetzt"));
    restsThroughout("Zug", "/ersetzt");
}

TEST_F(LongAddress, APageThatLoadsSuchAddressesLeavesTheWindowAnsweringAndTheNextStartComesUpAsUsual) {
    // A session of the page at a short address: the start to compare with.
    const std::string first = server.url("/geladen?0");
    kv::test::writeFile(k.dataDir() / "session.json",
                        Json{{"tabs", Json::array({{{"id", "5D3C1A2B-0000-4000-8000-000000000001"}, {"url", first},
                                                     {"title", ""}, {"pinned", false}}})},
                             {"selected", "5D3C1A2B-0000-4000-8000-000000000001"}}
                            .dump());
    const auto usual = startWindow();
    restsThroughout("Geladen", "/geladen");

    // Quitting keeps the long address in the session; the window comes up
    // with it as fast as with the short one, and answers.
    ASSERT_TRUE(k.stop());
    const std::string session = kv::test::readFile(k.dataDir() / "session.json");
    ASSERT_NE(session.find(repeated("%C3%BC", umlauts)), std::string::npos) << session.substr(0, 300);
    const auto again = startWindow();
    EXPECT_LT(again.count(), usual.count() * 3 / 2 + 500) << "usual " << usual.count() << " ms";
    EXPECT_TRUE(kv::test::comesToRest(k.pid()));
    restsThroughout("Geladen", "/geladen");
}
