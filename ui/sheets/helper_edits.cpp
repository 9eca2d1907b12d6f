/*
 * Holds the picker tables and texts of the helper editor and the functions that change a helper's
 * skills, tool servers and memory. The changes touch just the Helper passed in, so the caller has
 * to write it back to the hub. The tables are constant for the whole run, so the spans returned
 * for them stay valid.
 */
#include "ui/sheets/helper_edits.h"

#include <algorithm>

#include "base/text.h"
#include "ui/capitalized.h"

namespace kv::HelperEdits {
namespace {

// The position is the page number: HelperDetail creates its buttons in this order and picks the
// page by the same index, with the triggers last at triggerPage, 4.
constexpr std::string_view pageTable[] = {"Persönlichkeit", "Fähigkeiten", "Werkzeuge", "Gedächtnis", "Auslöser"};

constexpr Choice<std::string_view> modelTable[] = {
    {"Opus – am klügsten", "opus"},
    {"Sonnet – ausgewogen", "sonnet"},
    {"Haiku – am schnellsten", "haiku"},
};

// Label first, then the stored value. defaultEffort, "high", has to stay among the values, or the
// picker would show nothing for a helper without an effort.
constexpr Choice<std::string_view> effortTable[] = {
    {"Schnell", "low"}, {"Normal", "medium"}, {"Gründlich", "high"}, {"Sehr gründlich", "xhigh"}, {"Maximal", "max"},
};

constexpr Choice<std::string_view> voiceTable[] = {
    {"Velantor – ruhig, natürlich", "de_DE-velantor-high"},
    {"Velantor – lebhaft", "de_DE-velantor_emotional-medium"},
    {"Morvane", "de_DE-morvane-low"},
};

// The larger value is the slower speech.
constexpr Choice<double> speedTable[] = {{"langsam", 1.15}, {"normal", 1.0}, {"zügig", 0.9}, {"schnell", 0.8}};

}  // namespace

std::span<const std::string_view> pageTitles() { return pageTable; }
std::span<const Choice<std::string_view>> models() { return modelTable; }
std::span<const Choice<std::string_view>> efforts() { return effortTable; }
std::span<const Choice<std::string_view>> voices() { return voiceTable; }
std::span<const Choice<double>> speeds() { return speedTable; }

std::string rowLine(const Helper& helper, const std::vector<Trigger>& triggers) {
    auto count = std::count_if(triggers.begin(), triggers.end(), [&](const Trigger& t) { return t.helperID == helper.id; });
    // Uses the stored model value, not the picker label: "opus" with two triggers gives "Opus · 2
    // Auslöser".
    return capitalizedWords(helper.model) + " · " + std::to_string(count) + " Auslöser";
}

std::optional<Uuid> selectionAfterDeletion(const std::vector<Helper>& helpers) {
    if (helpers.empty()) return std::nullopt;
    return helpers.front().id;
}

std::string sampleSentence(std::string_view userName, std::string_view helperName) {
    std::string s = "Hallo";
    if (!userName.empty()) s += " " + std::string(userName);
    return s + ", ich bin " + std::string(helperName) + ". So klinge ich.";
}

std::string deletionQuestion(std::string_view helperName) {
    return "„" + std::string(helperName) + "“ löschen?";
}

std::string startConversationLabel(std::string_view helperName) {
    return "Gespräch mit " + std::string(helperName) + " beginnen";
}

std::string toolServersIntro(std::string_view helperName) {
    return "Zusätzlich zum Browser kann " + std::string(helperName) +
           " diese Werkzeuge selbst benutzen. Die Liste kommt aus deinen MCP-Servern in Claude Code "
           "(~/.claude.json) – neue Server erscheinen hier von selbst.";
}

std::string memoryIntro(std::string_view helperName) {
    return "Was " + std::string(helperName) + " über dich weiß. Er ergänzt das selbst, wenn du „merk dir …“ sagst.";
}

void setSkill(Helper& helper, const std::string& skillID, bool on) {
    // Erasing first keeps the id from appearing twice. Switching on an id already there moves it
    // to the end: a, b becomes b, a.
    std::erase(helper.skills, skillID);
    if (on) helper.skills.push_back(skillID);
}

void setServer(Helper& helper, const std::string& serverID, bool on) {
    // A helper without a list starts from an empty one, and the list is stored even when switching
    // off, so no list turns into an empty list.
    auto list = helper.servers.value_or(std::vector<std::string>{});
    std::erase(list, serverID);
    if (on) list.push_back(serverID);
    helper.servers = std::move(list);
}

bool serverOn(const Helper& helper, const std::string& serverID) {
    if (!helper.servers) return false;
    return std::find(helper.servers->begin(), helper.servers->end(), serverID) != helper.servers->end();
}

bool addCustomSkill(Helper& helper, const std::string& name, const std::string& prompt) {
    if (prompt.empty()) return false;
    CustomSkill skill;
    skill.name = name.empty() ? "Fähigkeit" : name;
    skill.prompt = prompt;
    helper.customSkills.push_back(std::move(skill));
    return true;
}

// Goes by id because names can repeat, as with two skills that both fell back to "Fähigkeit".
void removeCustomSkill(Helper& helper, const Uuid& id) {
    std::erase_if(helper.customSkills, [&](const CustomSkill& s) { return s.id == id; });
}

bool addNote(Helper& helper, std::string_view text) {
    std::string note = trimBlanks(text);
    if (note.empty()) return false;
    helper.memory.push_back(std::move(note));
    return true;
}

void removeNote(Helper& helper, std::size_t position) {
    // With three notes, positions 0 to 2 are erased and 3 is ignored; erasing at end() would be
    // undefined.
    if (position < helper.memory.size()) helper.memory.erase(helper.memory.begin() + std::ptrdiff_t(position));
}

}  // namespace kv::HelperEdits
