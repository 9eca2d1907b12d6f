// Giving a finished file its name: never over a file that has that name,
// also on file systems that cannot rename without replacing or have no hard
// links (forced here through the calls the move makes).
#include <gtest/gtest.h>

#include <cerrno>

#include "support/test_env.h"
#include "tools/file_move.h"

namespace kv {
namespace {

// Fails as a rename does on a file system that does not support the no-replace flag.
int cannot(const char*, const char*) {
    errno = EINVAL;
    return -1;
}
// EPERM is what link reports where the file system has no hard links.
int noHardLinks(const char*, const char*) {
    errno = EPERM;
    return -1;
}

class FileMoveTest : public testing::Test {
protected:
    // The calls are shared by the whole program, so the real ones, saved when the test object was
    // built, are put back.
    void TearDown() override { Tools::moveCallsForTesting() = saved; }
    Tools::MoveCalls saved = Tools::moveCallsForTesting();
};

TEST_F(FileMoveTest, NeverReplacesWhateverTheFileSystemLacks) {
    // A null entry keeps the real call. Each case takes away one more way, so the move must use
    // the next.
    struct Case {
        const char* name;
        int (*rename)(const char*, const char*);
        int (*link)(const char*, const char*);
    } cases[] = {
        {"rename without replacing", nullptr, nullptr},
        {"hard link, then the old name removed", cannot, nullptr},
        {"an exclusive copy", cannot, noHardLinks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tools::moveCallsForTesting() = saved;
        if (c.rename) Tools::moveCallsForTesting().renameWithoutReplacing = c.rename;
        if (c.link) Tools::moveCallsForTesting().hardLink = c.link;
        test::TempDir dir;
        const auto from = dir.path() / ".neu";
        const auto taken = dir.path() / "Bericht.pdf";
        const auto free = dir.path() / "Bericht 2.pdf";
        test::writeFile(from, "neue Seiten");
        test::writeFile(taken, "alte Seiten");

        // The refused move must also leave its source whole, as the second move below uses the
        // same file.
        EXPECT_FALSE(Tools::moveWithoutReplacing(from, taken));
        EXPECT_EQ(test::readFile(taken), "alte Seiten");
        EXPECT_EQ(test::readFile(from), "neue Seiten");

        EXPECT_TRUE(Tools::moveWithoutReplacing(from, free));
        EXPECT_EQ(test::readFile(free), "neue Seiten");
        EXPECT_FALSE(std::filesystem::exists(from));
        EXPECT_EQ(test::readFile(taken), "alte Seiten");
    }
}

TEST_F(FileMoveTest, OtherFailuresNameTheirReason) {
    test::TempDir dir;
    // false is kept for a name already taken; a missing source throws instead.
    EXPECT_THROW(Tools::moveWithoutReplacing(dir.path() / "fehlt", dir.path() / "ziel"), std::runtime_error);
    test::writeFile(dir.path() / "da", "x");
    Tools::moveCallsForTesting().renameWithoutReplacing = cannot;
    Tools::moveCallsForTesting().hardLink = noHardLinks;
    // With both calls failing only the copy remains, and it cannot create a file in a folder that
    // does not exist. The source must survive this.
    EXPECT_THROW(Tools::moveWithoutReplacing(dir.path() / "da", dir.path() / "kein-ordner" / "ziel"), std::runtime_error);
    EXPECT_EQ(test::readFile(dir.path() / "da"), "x");
}

}  // namespace
}  // namespace kv
