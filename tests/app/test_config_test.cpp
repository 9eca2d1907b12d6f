#include "app/test_config.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/json.h"
#include "core/files.h"
#include "core/log.h"
#include "mcp/mcp_server.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace kv;
using kv::test::readFile;
using kv::test::writeFile;

namespace {

unsigned modeOf(const std::filesystem::path& p) {
    struct stat st{};
    if (stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class TestConfigTest : public kv::test::DataDirTest {};

}  // namespace

TEST_F(TestConfigTest, ShapeAndBytes) {
    auto bytes = TestConfig::encode(43117, "0123456789abcdef0123456789abcdef");
    auto j = parseJson(bytes);
    ASSERT_TRUE(j);
    EXPECT_EQ(*j, (Json{{"mcpServers",
                         {{"kalvorine",
                           {{"type", "http"},
                            {"url", "http://127.0.0.1:43117/mcp/test"},
                            {"headers", {{"Authorization", "Bearer 0123456789abcdef0123456789abcdef"}}}}}}}}));
    // Compact, slashes written escaped, no line break at the end.
    EXPECT_NE(bytes.find(R"("http:\/\/127.0.0.1:43117\/mcp\/test")"), std::string::npos) << bytes;
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ' '), 1) << bytes;  // only in "Bearer "
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
}

TEST_F(TestConfigTest, ReplacesAnOlderFileCompletelyWithPrivateMode) {
    auto path = dataDir() / TestConfig::fileName;
    writeFile(path, std::string(4000, 'x'));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    TestConfig::write(path, 1, "s1");
    EXPECT_EQ(readFile(path), TestConfig::encode(1, "s1"));
    EXPECT_EQ(modeOf(path), 0600u);

    TestConfig::write(path, 65535, "s2");
    EXPECT_EQ(readFile(path), TestConfig::encode(65535, "s2"));
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(TestConfigTest, UnwritableFolderKeepsTheOldFileButNarrowsItsMode) {
    // Root ignores folder permissions, so the write runs in a child that has
    // given them up; folders and file belong to that child's user.
    auto dir = dataDir() / "ro";
    auto logDir = dataDir() / "log";
    std::filesystem::create_directory(dir);
    std::filesystem::create_directory(logDir);
    auto path = dir / TestConfig::fileName;
    writeFile(path, "alt");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(logDir.c_str(), 65534, 65534), 0);
        chmod(dataDir().c_str(), 0711);
    }
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        Log::overridePathForTesting(logDir / "Kalvorine.log");
        TestConfig::write(path, 4242, "geheim");
        // Written once: no write of it waits for a later try.
        _exit(Files::writePending(path) ? 11 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    chmod(dir.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11: a retry of the write waits";
    EXPECT_EQ(readFile(path), "alt");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(readFile(logDir / "Kalvorine.log"), "");  // silent
}

TEST_F(TestConfigTest, WrittenOnceTheEndpointListens) {
    MCPServer server;
    auto path = dataDir() / TestConfig::fileName;
    spawn(TestConfig::writeWhenReady(server, dataDir()));
    EXPECT_FALSE(std::filesystem::exists(path));  // waits for the port
    server.start();
    ASSERT_TRUE(kv::test::waitUntil([&] { return std::filesystem::exists(path); }));
    auto j = parseJson(readFile(path));
    ASSERT_TRUE(j);
    int port = runSync([&]() -> Task<int> { co_return co_await server.ready(); }());
    EXPECT_EQ((*j)["mcpServers"]["kalvorine"]["url"], "http://127.0.0.1:" + std::to_string(port) + "/mcp/test");
    EXPECT_EQ((*j)["mcpServers"]["kalvorine"]["headers"]["Authorization"], "Bearer " + server.secret());
}
