// The settings sheet's picker tables and the checks of its Claude section.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "ui/sheets/choice.h"

namespace kv::SettingsChoices {

std::span<const Choice<SearchEngine>> engines();
// How soon background tabs sleep; 0 never.
std::span<const Choice<std::int64_t>> sleepDelays();
// The two ways the helpers reach Claude (the value is Settings::useAPIKey).
std::span<const Choice<bool>> access();

}  // namespace kv::SettingsChoices

namespace kv::ClaudeAccessForm {

// Whether a CLI program is at the path exactly as typed (no "~" expansion):
// a regular file the user may execute. A folder is no program.
bool found(const std::string& path);
// "Sichern" needs a key that is more than blanks and tabs.
bool canSave(std::string_view keyInput);

constexpr std::string_view keyPlaceholder = "sk-ant-…";
constexpr std::string_view consoleHost = "console.anthropic.com";
constexpr std::string_view keysPage = "https://console.anthropic.com/settings/keys";
constexpr std::string_view installPage = "https://www.anthropic.com/claude-code";
constexpr std::string_view saveFailed = "Speichern im Schlüsselbund ist fehlgeschlagen.";

}  // namespace kv::ClaudeAccessForm
