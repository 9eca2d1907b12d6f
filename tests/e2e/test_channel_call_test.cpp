// The test command as a method call to the running program, sent the way the
// README shows, by separate gdbus processes that end as soon as they have
// their answer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/kalvorine_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::readFile;

namespace {

const std::string callTest =
    "gdbus call --session --dest de.vep.kalvorine --object-path /de/vep/kalvorine --method de.vep.kalvorine.test";

struct Ran {
    int status = -1;
    std::string output;  // stdout and stderr
};

Ran shell(const std::string& command) {
    Ran ran;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return ran;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) ran.output.append(buffer, n);
    int status = pclose(p);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

std::string onBus(const KalvorineInstance& k) { return "env DBUS_SESSION_BUS_ADDRESS='" + k.busAddress() + "' "; }

Json session(const KalvorineInstance& k) {
    return parseJson(readFile(k.dataDir() / "session.json")).value_or(Json::object());
}

std::size_t tabCount(const KalvorineInstance& k) {
    auto s = session(k);
    return s.contains("tabs") && s["tabs"].is_array() ? s["tabs"].size() : 0;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

}  // namespace

TEST(TestCall, EveryCallOfAOneShotSenderIsTakenBeforeItsReply) {
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return tabCount(k) == 1; }));

    // One process per command, each leaving the bus the moment it has its answer.
    Ran ran = shell(onBus(k) + "sh -c 'for i in $(seq 200); do " + callTest +
                    " new >/dev/null || echo \"Aufruf $i gescheitert\"; done'");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.output, "");
    // Each reply came after its tab was made and saved.
    auto s = session(k);
    ASSERT_EQ(s["tabs"].size(), 201u) << k.log();
    EXPECT_EQ(s["selected"], s["tabs"][200]["id"]);
    EXPECT_EQ(count(k.log(), "Testsignal ignoriert"), 0u) << k.log();
}

TEST(TestCall, AnotherUsersCallIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "calling as another user needs root";
    KalvorineInstance k(KalvorineInstance::Options{.busForAllUsers = true});
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return tabCount(k) == 1; }));

    Ran ran = shell("runuser -u nobody -- " + onBus(k) + callTest + " new");
    EXPECT_NE(ran.status, 0);
    EXPECT_NE(ran.output.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos) << ran.output;
    // Logged before the answer went out.
    const std::string log = k.log();
    EXPECT_EQ(count(log, "Testsignal ignoriert: Absender :"), 1u) << log;
    EXPECT_EQ(count(log, " gehört Nutzer 65534\n"), 1u) << log;

    k.send("new");  // our own user's call after it still runs
    EXPECT_EQ(tabCount(k), 2u);
}

TEST(TestCall, OutsideTestModeTheMethodDoesNotExist) {
    KalvorineInstance k(KalvorineInstance::Options{.testMode = false});
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    // The launch restores the session of the fresh data folder, which writes
    // the file; everything after it in the launch runs before the next call.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return tabCount(k) == 1; })) << readFile(k.outputFile());

    Ran ran = shell(onBus(k) + callTest + " new");
    EXPECT_NE(ran.status, 0);
    EXPECT_NE(ran.output.find("org.freedesktop.DBus.Error.UnknownMethod"), std::string::npos) << ran.output;
    EXPECT_THROW(k.send("new"), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(k.configFile()));
    EXPECT_EQ(tabCount(k), 1u);
}
