/*
 * Checks that each write adds a UTC time, a space and the message, and that neither a missing
 * folder nor several threads at once do harm. The path of the log is shared by the whole process,
 * so each test sets its own and puts the common one back before it ends.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "support/test_env.h"

using namespace kv;

TEST(Log, LinesAreTimeSpaceMessage) {
    kv::test::TempDir dir;
    Log::overridePathForTesting(dir.path() / "k.log");
    Log::write("erste Zeile");
    Log::write("2026-01-01T00:00:00Z zwei\nZeilen");
    auto text = kv::test::readFile(dir.path() / "k.log");
    // A message that starts with a time still gets one of its own, and a line break inside it is
    // written as it is.
    std::regex line(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ erste Zeile\n)"
                    R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ 2026-01-01T00:00:00Z zwei\nZeilen\n$)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;

    // Deleted while running: created again.
    std::filesystem::remove(dir.path() / "k.log");
    Log::write("wieder da");
    EXPECT_NE(kv::test::readFile(dir.path() / "k.log").find("wieder da"), std::string::npos);
    Log::overridePathForTesting(kv::test::logPath());
}

TEST(Log, MissingFolderIsSilent) {
    Log::overridePathForTesting("/nonexistent-kv-folder/sub/k.log");
    Log::write("verloren");
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-kv-folder"));
    Log::overridePathForTesting(kv::test::logPath());
}

TEST(Log, ThreadsNeverMixLines) {
    kv::test::TempDir dir;
    Log::overridePathForTesting(dir.path() / "k.log");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) Log::write(std::string(100, char('a' + t)));
        });
    // All threads must have finished before the file is read, or lines could be missing.
    for (auto& t : threads) t.join();
    auto text = kv::test::readFile(dir.path() / "k.log");
    std::istringstream in(text);
    std::string l;
    int lines = 0;
    // The back reference asks for the same letter 100 times, so a line mixed from two threads
    // fails. The count of 8 times 200 lines shows that none was lost.
    std::regex ok(R"(^\S+ ([a-h])\1{99}$)");
    while (std::getline(in, l)) {
        ++lines;
        EXPECT_TRUE(std::regex_match(l, ok)) << l;
    }
    EXPECT_EQ(lines, 1600);
    Log::overridePathForTesting(kv::test::logPath());
}
