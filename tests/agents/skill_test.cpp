#include "agents/skill.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <set>

#include "agents/helper.h"

using namespace kv;

TEST(Skill, TableHasNineteenUniqueRowsAndFourGrantTools) {
    const auto& all = Skill::all();
    ASSERT_EQ(all.size(), 19u);
    std::set<std::string> ids;
    int granting = 0;
    for (const auto& s : all) {
        ids.insert(s.id);
        granting += !s.tools.empty();
        EXPECT_FALSE(s.name.empty() || s.detail.empty() || s.prompt.empty()) << s.id;
    }
    EXPECT_EQ(ids.size(), 19u);
    EXPECT_EQ(granting, 4);
    EXPECT_EQ(all.front().id, "konten");
    EXPECT_EQ(all.back().id, "texte");
    EXPECT_EQ(Skill::find("terminal")->name, "Terminal (mächtig)");
    EXPECT_EQ(Skill::find("Terminal"), nullptr);
}

TEST(Skill, FilesPromptNamesTheHomeFolderExactly) {
    std::string prompt = Skill::find("dateien")->prompt;
    std::string expected = std::string("Benutzerordner: ") + g_get_home_dir() + ") – nicht über file://";
    EXPECT_NE(prompt.find(expected), std::string::npos) << prompt;
}

TEST(Skill, BuiltinToolsFollowTheSkills) {
    using Tools = std::vector<std::string>;
    struct Case {
        std::vector<std::string> skills;
        Tools tools;
    };
    const Case cases[] = {
        {{}, {}},
        {{"mac", "quellen"}, {}},
        {{"dateien", "terminal"}, {"Bash", "Edit", "Glob", "Grep", "Read", "Write"}},
        {{"terminal", "dateien"}, {"Bash", "Edit", "Glob", "Grep", "Read", "Write"}},
        {{"websuche", "websuche", "claudeskills"}, {"Skill", "WebFetch", "WebSearch"}},
        {{"Dateien"}, {}},
    };
    for (const auto& c : cases) {
        Helper h;
        h.skills = c.skills;
        EXPECT_EQ(h.builtinTools(), c.tools) << testing::PrintToString(c.skills);
    }
}

TEST(Skill, BuiltinToolsOfTheBuiltInHelpers) {
    const auto& d = Helper::defaults();
    ASSERT_EQ(d.size(), 4u);
    using Tools = std::vector<std::string>;
    EXPECT_EQ(d[0].builtinTools(), (Tools{"Bash", "Edit", "Glob", "Grep", "Read", "Skill", "Write"}));
    EXPECT_EQ(d[1].builtinTools(), (Tools{"Edit", "Glob", "Grep", "Read", "WebFetch", "WebSearch", "Write"}));
    EXPECT_EQ(d[2].builtinTools(), (Tools{"Edit", "Glob", "Grep", "Read", "Write"}));
    EXPECT_EQ(d[3].builtinTools(), (Tools{"Edit", "Glob", "Grep", "Read", "Write"}));
}
