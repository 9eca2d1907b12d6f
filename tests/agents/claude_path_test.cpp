// Where the Claude Code CLI is looked for, and which place is taken.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "agents/claude_access.h"
#include "support/test_env.h"

using namespace kv;

// Pins where the claude program is searched for and which hit wins. One test fixes the candidate
// list with its order and the home folder filled in; the other hands detectPathAmong its own lists
// of real files, folders and links in a temporary folder, so its results do not depend on what is
// installed on the machine.
TEST(ClaudePath, TheFourPlacesInOrderWithTheHomeFolderFilledIn) {
    const std::string home = g_get_home_dir();
    EXPECT_EQ(ClaudeAccess::candidates(),
              (std::vector<std::string>{home + "/.local/bin/claude", "/opt/homebrew/bin/claude", "/usr/local/bin/claude",
                                        home + "/.claude/local/claude"}));
}

TEST(ClaudePath, TheFirstExecutableFileIsTakenElseTheFirstPlace) {
    kv::test::TempDir dir;
    auto place = [&](const std::string& name) { return (dir.path() / name).string(); };
    // The mode is set by chmod after writing, so the umask cannot take bits away from it.
    auto file = [&](const std::string& name, mode_t mode) {
        kv::test::writeFile(place(name), "#!/bin/sh\n");
        chmod(place(name).c_str(), mode);
        return place(name);
    };
    const auto program = file("programm", 0755);
    const auto other = file("anderes", 0700);
    const auto plain = file("ohne-x", 0644);
    std::filesystem::create_directories(place("ordner"));
    // The folder gets the same execute bits as the program, so it can be ruled out by its type
    // alone.
    chmod(place("ordner").c_str(), 0755);
    // The link has to come back under its own path, not under that of its target.
    std::filesystem::create_symlink(program, place("verweis"));
    const auto missing = place("fehlt");

    struct Case {
        const char* what;
        std::vector<std::string> among;
        std::string found;
    } cases[] = {
        {"found first", {program, other}, program},
        {"found after a missing place", {missing, other, program}, other},
        {"none: the first place", {missing, place("fehlt-auch")}, missing},
        {"a folder is no program", {place("ordner"), program}, program},
        {"a file without execute permission is no program", {plain, other}, other},
        {"only such places: the first", {plain, place("ordner")}, plain},
        {"a link to a program", {missing, place("verweis")}, place("verweis")},
    };
    for (const auto& c : cases) EXPECT_EQ(ClaudeAccess::detectPathAmong(c.among), c.found) << c.what;
}
