// What the program does around its work: files of a crashed run at start-up,
// a session file that cannot be written, and the endpoint at quit.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/kalvorine_client.h"
#include "support/raw_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::readFile;
using kv::test::writeFile;

namespace {

std::size_t tabCount(const KalvorineInstance& k) {
    auto s = parseJson(readFile(k.dataDir() / "session.json")).value_or(Json());
    return s.is_object() && s["tabs"].is_array() ? s["tabs"].size() : 0;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(StartAndQuit, LeftoversGoAFailedSaveIsWrittenLaterQuitStopsTheEndpoint) {
    KalvorineInstance k;
    // A configuration with a bearer secret that a killed run left behind.
    const auto leftovers = k.dataDir() / "mcp-konfiguration";
    std::filesystem::create_directories(leftovers);
    writeFile(leftovers / "alt-1a2b3c4d.json", R"({"mcpServers":{"kalvorine":{"headers":{"Authorization":"Bearer x"}}}})");
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    EXPECT_FALSE(std::filesystem::exists(leftovers / "alt-1a2b3c4d.json"));

    // A folder in the file's place: every write of the session fails.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return tabCount(k) == 1; }));
    const auto sessionFile = k.dataDir() / "session.json";
    std::filesystem::remove(sessionFile);
    std::filesystem::create_directory(sessionFile);
    k.send("new");
    k.send("new");
    ASSERT_TRUE(k.waitForLog("Datei nicht gespeichert: session.json (")) << k.log();
    std::filesystem::remove(sessionFile);
    // Nothing else changes the tabs: the retry writes them.
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return tabCount(k) == 3; })) << k.log();
    EXPECT_EQ(occurrences(k.log(), "Datei nicht gespeichert: session.json"), 1u);

    // Clients that keep asking while the program quits get whole answers or none.
    const std::string auth = "Authorization: " + k.authorization() + "\r\n";
    const std::string path = k.endpointURL().substr(k.endpointURL().find("/mcp/"));
    const int port = std::stoi(k.endpointURL().substr(k.endpointURL().rfind(':') + 1));
    const std::string list = test::postRequest(path, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", auth);
    const std::string reference = test::exchange(port, list);
    ASSERT_TRUE(reference.starts_with("HTTP/1.1 200 OK\r\n")) << reference;
    std::atomic<bool> done{false};
    std::atomic<int> whole{0}, broken{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&] {
            while (!done) {
                std::string got = test::exchange(port, list);
                if (got == reference) ++whole;
                else if (!got.empty() && got != "(no connection)") ++broken;
            }
        });
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return whole >= 20 || broken > 0; }));
    EXPECT_TRUE(k.stop());
    done = true;
    for (auto& t : clients) t.join();
    EXPECT_EQ(broken, 0);
    EXPECT_NE(k.log().find("MCP-Server beendet"), std::string::npos) << k.log();
}
