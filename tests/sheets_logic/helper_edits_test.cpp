// What the helper editor's controls do to a helper and the texts that name it.
#include "ui/sheets/helper_edits.h"

#include <gtest/gtest.h>

using namespace kv;
namespace E = kv::HelperEdits;

namespace {

Helper named(std::string name, std::string model = "sonnet") {
    Helper h;
    h.name = std::move(name);
    h.model = std::move(model);
    return h;
}

TEST(HelperEdits, PickerTablesAndDefaults) {
    EXPECT_EQ(std::vector<std::string_view>(E::pageTitles().begin(), E::pageTitles().end()),
              (std::vector<std::string_view>{"Persönlichkeit", "Fähigkeiten", "Werkzeuge", "Gedächtnis", "Auslöser"}));
    EXPECT_EQ(E::models().size(), 3u);
    EXPECT_EQ(E::models()[0].label, "Opus – am klügsten");
    EXPECT_EQ(E::models()[2].value, "haiku");
    // A helper without effort, voice or speed shows these entries.
    EXPECT_EQ(E::efforts()[*choiceIndex(E::efforts(), E::defaultEffort)].label, "Gründlich");
    EXPECT_EQ(E::voices()[*choiceIndex(E::voices(), E::defaultVoice)].label, "Velantor – ruhig, natürlich");
    EXPECT_EQ(E::speeds()[*choiceIndex(E::speeds(), E::defaultSpeed)].label, "normal");
    EXPECT_EQ(E::efforts()[4].value, "max");
    EXPECT_EQ(E::speeds()[0].value, 1.15);  // "langsam" is the larger value
    // Stored values outside the tables match no entry.
    EXPECT_FALSE(choiceIndex(E::models(), std::string("gpt")));
    EXPECT_FALSE(choiceIndex(E::speeds(), 1.05));
}

TEST(HelperEdits, RowLineCountsEveryTriggerOfTheHelper) {
    Helper mira = named("Mira", "sonnet"), eule = named("Eule", "opus");
    std::vector<Trigger> triggers;
    auto add = [&](const Helper& h, bool enabled) {
        auto t = Trigger::created(h.id, "T", "P", Trigger::Schedule::onLaunch());
        t.enabled = enabled;
        triggers.push_back(t);
    };
    add(mira, true);
    add(mira, false);
    add(eule, true);
    EXPECT_EQ(E::rowLine(mira, triggers), "Sonnet · 2 Auslöser");
    EXPECT_EQ(E::rowLine(eule, triggers), "Opus · 1 Auslöser");
    EXPECT_EQ(E::rowLine(named("Neu", "haiku"), triggers), "Haiku · 0 Auslöser");
}

TEST(HelperEdits, SampleSentence) {
    EXPECT_EQ(E::sampleSentence("Anna", "Mira"), "Hallo Anna, ich bin Mira. So klinge ich.");
    EXPECT_EQ(E::sampleSentence("", "Mira"), "Hallo, ich bin Mira. So klinge ich.");
    EXPECT_EQ(E::sampleSentence("  ", "Mira"), "Hallo   , ich bin Mira. So klinge ich.");  // used as stored
}

TEST(HelperEdits, SelectionAfterDeletionIsTheFirstLeft) {
    std::vector<Helper> left{named("A"), named("B")};
    EXPECT_EQ(E::selectionAfterDeletion(left), left[0].id);
    EXPECT_EQ(E::selectionAfterDeletion({}), std::nullopt);
}

TEST(HelperEdits, SkillsAreAppendedInSwitchOrderAndRemovedEntirely) {
    Helper h = named("Mira");
    h.skills = {"b", "a", "b"};
    E::setSkill(h, "c", true);
    EXPECT_EQ(h.skills, (std::vector<std::string>{"b", "a", "b", "c"}));
    E::setSkill(h, "b", false);
    EXPECT_EQ(h.skills, (std::vector<std::string>{"a", "c"}));
    E::setSkill(h, "a", true);  // switched on again: moves to the end, once
    EXPECT_EQ(h.skills, (std::vector<std::string>{"c", "a"}));
}

TEST(HelperEdits, ServersBecomeAListAtTheFirstChange) {
    Helper h = named("Mira");
    ASSERT_FALSE(h.servers);
    EXPECT_FALSE(E::serverOn(h, "vask"));
    E::setServer(h, "vask", true);
    EXPECT_EQ(h.servers, (std::vector<std::string>{"vask"}));
    EXPECT_TRUE(E::serverOn(h, "vask"));
    E::setServer(h, "vask", false);
    EXPECT_EQ(h.servers, std::vector<std::string>{});  // empty, not unset

    h.servers = std::vector<std::string>{"gone", "files"};  // "gone" is no longer offered
    E::setServer(h, "files", false);
    E::setServer(h, "web", true);
    EXPECT_EQ(h.servers, (std::vector<std::string>{"gone", "web"}));
}

TEST(HelperEdits, CustomSkills) {
    Helper h = named("Mira");
    EXPECT_FALSE(E::addCustomSkill(h, "Name", ""));
    EXPECT_TRUE(h.customSkills.empty());
    ASSERT_TRUE(E::addCustomSkill(h, "", "  "));  // nothing is trimmed here
    EXPECT_EQ(h.customSkills[0].name, "Fähigkeit");
    EXPECT_EQ(h.customSkills[0].prompt, "  ");
    ASSERT_TRUE(E::addCustomSkill(h, " Reime ", "Reime."));
    ASSERT_TRUE(E::addCustomSkill(h, " Reime ", "Reime."));
    EXPECT_EQ(h.customSkills[1].name, " Reime ");
    EXPECT_NE(h.customSkills[1].id, h.customSkills[2].id);
    const Uuid second = h.customSkills[1].id, third = h.customSkills[2].id;
    E::removeCustomSkill(h, second);
    ASSERT_EQ(h.customSkills.size(), 2u);
    EXPECT_EQ(h.customSkills[1].id, third);
}

TEST(HelperEdits, NotesAreTrimmedOfBlanksAndTabsOnly) {
    struct Case {
        const char* typed;
        std::optional<std::string> stored;
    } cases[] = {
        {"\t Ich wohne in Frankfurt  ", "Ich wohne in Frankfurt"},
        {" \t ", std::nullopt},
        {"", std::nullopt},
        {"\nZeile\n", "\nZeile\n"},  // line breaks stay
        {"\u00A0Tee\u2003", "Tee"},  // other space separators count as blanks
    };
    for (const auto& c : cases) {
        Helper h = named("Mira");
        EXPECT_EQ(E::addNote(h, c.typed), c.stored.has_value()) << c.typed;
        if (c.stored) EXPECT_EQ(h.memory, std::vector<std::string>{*c.stored}) << c.typed;
        else EXPECT_TRUE(h.memory.empty()) << c.typed;
    }
}

TEST(HelperEdits, RemovingANoteByPosition) {
    Helper h = named("Mira");
    h.memory = {"a", "b", "a", "c"};
    E::removeNote(h, 2);  // the second of two equal notes
    EXPECT_EQ(h.memory, (std::vector<std::string>{"a", "b", "c"}));
    E::removeNote(h, 1);  // later notes move up
    EXPECT_EQ(h.memory, (std::vector<std::string>{"a", "c"}));
    E::removeNote(h, 7);  // the list shrank meanwhile: nothing
    EXPECT_EQ(h.memory, (std::vector<std::string>{"a", "c"}));
}

TEST(HelperEdits, TextsThatNameTheHelper) {
    EXPECT_EQ(E::startConversationLabel("Mira"), "Gespräch mit Mira beginnen");
    EXPECT_EQ(E::memoryIntro("Mira"), "Was Mira über dich weiß. Er ergänzt das selbst, wenn du „merk dir …“ sagst.");
    EXPECT_TRUE(E::toolServersIntro("Mira").starts_with("Zusätzlich zum Browser kann Mira diese Werkzeuge"));
}

}  // namespace
