/*
 * Checks how Files keeps JSON on disk: private permissions, replacement of the old content,
 * retries after a failed write, and setting aside what cannot be read. Each test works in the data
 * folder of its fixture, and the failures are real ones, made with permissions or with a folder in
 * the file's place. Tests that depend on permissions fork, because a process that has given up
 * root cannot take it back. The retry interval outlives a test, so those that shorten it put it
 * back at the end.
 */
#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/log.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace kv;
using kv::test::readFile;
using kv::test::writeFile;

class FilesTest : public kv::test::DataDirTest {};

TEST_F(FilesTest, CreatesMissingFolderWithPrivateMode) {
    // Three levels are missing, so the override has to create the parents too.
    auto nested = dataDir() / "a" / "b" / "Kalvorine";
    Files::overrideDirForTesting(nested);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    struct stat st{};
    ASSERT_EQ(stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The second save has no trace of the first: neither its keys nor leftover bytes of the longer
// text remain.
TEST_F(FilesTest, SaveWritesOneCompactLineAndReplaces) {
    Files::save(Json{{"a", 1}, {"b", Json::array({1, 2})}}, "x.json");
    Files::save(Json{{"c", "ü"}}, "x.json");
    auto text = readFile(dataDir() / "x.json");
    EXPECT_EQ(text, "{\"c\":\"ü\"}");
    struct stat st{};
    ASSERT_EQ(stat((dataDir() / "x.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FilesTest, FailingWriteLeavesOldFile) {
    // Root ignores folder permissions, so the write runs in a child that has
    // given them up.
    auto dir = dataDir() / "ro";
    std::filesystem::create_directory(dir);
    // The folder goes to the user id the child will take, which otherwise could not write the
    // first version.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        chmod(dataDir().c_str(), 0711);  // let the child reach its folder
    }
    // The child has its own copy of the process, so its new user id and its override of the folder
    // do not reach the tests that follow.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once the user id is no longer root, setgid would be refused. Exit
        // code 10 means the change failed, 11 that the old content was lost. _exit skips the
        // cleanup inherited from the test runner, which belongs to the parent.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        Files::overrideDirForTesting(dir);
        Files::save(Json{{"v", 1}}, "keep.json");
        // Without write permission on the folder no file can be created or renamed in it, whatever
        // the mode of keep.json itself.
        chmod(dir.c_str(), 0500);
        Files::save(Json{{"v", 2}}, "keep.json");  // must fail quietly
        // Given back so that the folder's content can be deleted afterwards.
        chmod(dir.c_str(), 0700);
        _exit(readFile(dir / "keep.json") == "{\"v\":1}" ? 0 : 11);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FilesTest, FailingAtomicWriteOverReadOnlyTargetLeavesOldFile) {
    // A folder in the target's place makes the rename fail for root as well.
    std::filesystem::create_directory(dataDir() / "dir.json");
    EXPECT_FALSE(Files::writeAtomic(dataDir() / "dir.json", "{}"));
    EXPECT_TRUE(std::filesystem::is_directory(dataDir() / "dir.json"));
    // No temporary file is left behind.
    int files = 0;
    // The folder dir.json is not a regular file and does not count, so the sum is zero unless a
    // temporary file stayed.
    for (auto& e : std::filesystem::directory_iterator(dataDir())) files += e.is_regular_file();
    EXPECT_EQ(files, 0);
}

// Counts overlapping hits too, as the search goes on one character after the last hit: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What the log gained since the fixture was made.
class FailedWriteTest : public FilesTest {
protected:
    // Reads the log afresh at each call and drops what was there before. The log must only grow
    // during a test, since substr throws if the start lies beyond the end.
    std::string newLog() const { return readFile(kv::test::logPath()).substr(logStart_); }
    std::size_t logStart_ = readFile(kv::test::logPath()).size();
};

TEST_F(FailedWriteTest, IsLoggedOnceAndWrittenOnceWritingWorksAgain) {
    using namespace std::chrono_literals;
    // Short enough for several attempts within the 100 ms below.
    Files::overrideRetryIntervalForTesting(10ms);
    // A folder in the file's place makes every write fail, for root as well.
    auto blocked = dataDir() / "session.json";
    std::filesystem::create_directory(blocked);
    Files::save(Json{{"tabs", 1}}, "session.json");
    Files::save(Json{{"tabs", 2}}, "session.json");
    kv::test::pump(100ms);  // several retries fail meanwhile
    EXPECT_TRUE(Files::writePending(blocked));
    // Two failed saves and the retries after them share one line; the open bracket belongs to the
    // searched text, and the reason after it is left open.
    EXPECT_EQ(count(newLog(), "Datei nicht gespeichert: session.json ("), 1u) << newLog();

    std::filesystem::remove(blocked);
    ASSERT_TRUE(kv::test::waitUntil([&] { return !Files::writePending(blocked); }));
    // The retry writes the latest content, 2, and not the 1 that failed first.
    EXPECT_EQ(readFile(blocked), "{\"tabs\":2}");
    EXPECT_EQ(count(newLog(), "Datei nachträglich gespeichert: session.json"), 1u);
    Files::overrideRetryIntervalForTesting(Files::retryInterval);
}

TEST_F(FailedWriteTest, ALaterSaveThatWorksReplacesTheRetry) {
    using namespace std::chrono_literals;
    Files::overrideRetryIntervalForTesting(10ms);
    auto blocked = dataDir() / "history.json";
    std::filesystem::create_directory(blocked);
    Files::save(Json{{"v", 1}}, "history.json");
    std::filesystem::remove(blocked);
    Files::save(Json{{"v", 2}}, "history.json");
    // The successful save itself ends the waiting write, before any retry has run.
    EXPECT_FALSE(Files::writePending(blocked));
    kv::test::pump(50ms);  // no retry brings the older bytes back
    EXPECT_EQ(readFile(blocked), "{\"v\":2}");
    // Failing again after a success is logged again.
    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    Files::save(Json{{"v", 3}}, "history.json");
    // newLog still contains the failure of version 1, so the failure of version 3 makes two.
    EXPECT_EQ(count(newLog(), "Datei nicht gespeichert: history.json ("), 2u);
    std::filesystem::remove(blocked);
    // Waits for the last write to get through, so that no retry is left over when the test ends.
    ASSERT_TRUE(kv::test::waitUntil([&] { return !Files::writePending(blocked); }));
    Files::overrideRetryIntervalForTesting(Files::retryInterval);
}

TEST_F(FilesTest, UnreadableFileIsKeptAsideOnce) {
    writeFile(dataDir() / "h.json", "{kaputt");
    EXPECT_FALSE(Files::read("h.json"));
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "h.json"));
    EXPECT_EQ(readFile(dataDir() / "h.json.defekt"), "{kaputt");
    // A second broken file does not replace the first one kept aside.
    writeFile(dataDir() / "h.json", "[1,");
    // The name ending in .defekt is taken by now, so this one gets a number.
    EXPECT_FALSE(Files::read("h.json"));
    EXPECT_EQ(readFile(dataDir() / "h.json.defekt"), "{kaputt");
    EXPECT_EQ(readFile(dataDir() / "h.json.defekt-2"), "[1,");
}

TEST_F(FilesTest, FileThatCannotBeOpenedIsKeptAside) {
    // Root reads every file, so the read runs in a child that has given that up.
    auto dir = dataDir() / "gesperrt";
    std::filesystem::create_directory(dir);
    writeFile(dir / "s.json", "{\"v\":1}");
    // Mode 0 stops the reading but not the renaming, which needs write permission on the folder
    // only.
    chmod((dir / "s.json").c_str(), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        chmod(dataDir().c_str(), 0711);
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        Files::overrideDirForTesting(dir);
        if (Files::read("s.json")) _exit(11);
        // Both halves matter: the file must be there under the new name and gone under the old
        // one. Code 11 above means that it could be read after all, 12 that it was not moved.
        _exit(std::filesystem::exists(dir / "s.json.defekt") && !std::filesystem::exists(dir / "s.json") ? 0 : 12);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FilesTest, WrongShapeIsKeptAsideMissingFileIsNot) {
    writeFile(dataDir() / "r.json", "[1,2]");
    // The text is valid JSON, so it is the conversion that fails: an array has no member "x".
    auto r = Files::load<int>("r.json", [](const Json& j) { return required<int>(j, "x"); });
    EXPECT_FALSE(r);
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "r.json.defekt"));
    // The conversion would return 1 for anything, so an empty result shows that it is not run for
    // a missing file.
    EXPECT_FALSE(Files::load<int>("missing.json", [](const Json&) { return 1; }));
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "missing.json.defekt"));
    writeFile(dataDir() / "ok.json", "{\"x\":4}");
    EXPECT_EQ(Files::load<int>("ok.json", [](const Json& j) { return required<int>(j, "x"); }), 4);
}
