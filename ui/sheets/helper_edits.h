// What the helper editor does to a helper, apart from drawing it: the picker
// tables, the texts that name the helper, and the changes its switches and
// forms make. Each change works on a copy that the caller writes back whole.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agents/helper.h"
#include "agents/trigger.h"
#include "base/uuid.h"
#include "ui/sheets/choice.h"

namespace kv::HelperEdits {

// The pages of the helper detail, by number; any other number shows the triggers.
std::span<const std::string_view> pageTitles();
constexpr int triggerPage = 4;

std::span<const Choice<std::string_view>> models();
std::span<const Choice<std::string_view>> efforts();
std::span<const Choice<std::string_view>> voices();
std::span<const Choice<double>> speeds();

// What the pickers show for a helper that has no value of its own.
constexpr std::string_view defaultEffort = "high";
constexpr std::string_view defaultVoice = "de_DE-velantor-high";
constexpr double defaultSpeed = 1.0;

// The second line of a helper's row: "Sonnet · 2 Auslöser", counting every
// trigger of the helper, switched off or not.
std::string rowLine(const Helper& helper, const std::vector<Trigger>& triggers);

// The helper the editor shows after one was deleted: the first left, or none.
std::optional<Uuid> selectionAfterDeletion(const std::vector<Helper>& helpers);

// The sentence of the voice sample. The user name is used as stored.
std::string sampleSentence(std::string_view userName, std::string_view helperName);

std::string startConversationLabel(std::string_view helperName);
// The question before a helper is deleted: "„<Name>“ löschen?", and what goes with it.
std::string deletionQuestion(std::string_view helperName);
inline constexpr const char* deletionDetail = "Anweisungen, Gedächtnis und Auslöser gehen verloren.";
std::string toolServersIntro(std::string_view helperName);
std::string memoryIntro(std::string_view helperName);

// Switching a built-in skill on appends its id; off removes every occurrence.
void setSkill(Helper& helper, const std::string& skillID, bool on);
// Switching a tool server: the list then exists, possibly empty.
void setServer(Helper& helper, const std::string& serverID, bool on);
bool serverOn(const Helper& helper, const std::string& serverID);

// Appends a custom skill unless the instruction is empty; nothing is trimmed,
// an empty name becomes "Fähigkeit". True when it was added.
bool addCustomSkill(Helper& helper, const std::string& name, const std::string& prompt);
void removeCustomSkill(Helper& helper, const Uuid& id);

// Appends the note trimmed of blanks and tabs (not of line breaks) unless
// nothing is left. True when it was added.
bool addNote(Helper& helper, std::string_view text);
// Removes the note at that position; a position that no longer exists changes nothing.
void removeNote(Helper& helper, std::size_t position);

}  // namespace kv::HelperEdits
