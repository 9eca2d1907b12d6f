// The settings sheet's tables and the checks of its Claude section.
#include "ui/sheets/settings_choices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <glib.h>

#include "support/test_env.h"

using namespace kv;

namespace {

TEST(SettingsChoices, Tables) {
    const auto engines = SettingsChoices::engines();
    ASSERT_EQ(engines.size(), std::size(SearchEngines::all));
    for (std::size_t i = 0; i < engines.size(); ++i) {
        EXPECT_EQ(engines[i].value, SearchEngines::all[i]);  // declared order
        EXPECT_EQ(engines[i].label, SearchEngines::displayName(engines[i].value));
    }
    const auto delays = SettingsChoices::sleepDelays();
    ASSERT_EQ(delays.size(), 4u);
    EXPECT_EQ(delays[3].label, "Nie");
    EXPECT_EQ(delays[3].value, 0);
    EXPECT_EQ(choiceIndex(delays, std::int64_t(60)), 2u);
    EXPECT_FALSE(choiceIndex(delays, std::int64_t(45)));  // written by hand: no entry
    EXPECT_EQ(SettingsChoices::access()[0].label, "Mein Claude-Abo");
    EXPECT_FALSE(SettingsChoices::access()[0].value);
    EXPECT_EQ(SettingsChoices::access()[1].label, "Meinen API-Schlüssel");
}

TEST(ClaudeAccessForm, FoundOnlyForARegularExecutableFile) {
    test::TempDir dir;
    const auto program = dir.path() / "claude";
    const auto plain = dir.path() / "notes";
    const auto folder = dir.path() / "claude-dir";
    test::writeFile(program, "#!/bin/sh\n");
    test::writeFile(plain, "text");
    std::filesystem::create_directory(folder);
    chmod(program.c_str(), 0755);
    chmod(plain.c_str(), 0644);
    chmod(folder.c_str(), 0755);
    std::filesystem::create_symlink(program, dir.path() / "link");

    EXPECT_TRUE(ClaudeAccessForm::found(program));
    EXPECT_TRUE(ClaudeAccessForm::found(dir.path() / "link"));  // a link to a program is that program
    EXPECT_FALSE(ClaudeAccessForm::found(plain));
    EXPECT_FALSE(ClaudeAccessForm::found(folder));
    EXPECT_FALSE(ClaudeAccessForm::found(dir.path() / "missing"));
    EXPECT_FALSE(ClaudeAccessForm::found(""));
    EXPECT_FALSE(ClaudeAccessForm::found("~/" + std::filesystem::relative(program, g_get_home_dir()).string()));
}

TEST(ClaudeAccessForm, SavingNeedsMoreThanBlanks) {
    EXPECT_FALSE(ClaudeAccessForm::canSave(""));
    EXPECT_FALSE(ClaudeAccessForm::canSave(" \t "));
    EXPECT_TRUE(ClaudeAccessForm::canSave(" sk-ant-x "));
}

}  // namespace
