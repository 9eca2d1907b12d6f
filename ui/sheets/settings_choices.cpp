#include "ui/sheets/settings_choices.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"

namespace kv::SettingsChoices {
namespace {

constexpr Choice<SearchEngine> engineTable[] = {
    {"DuckDuckGo", SearchEngine::duckduckgo},
    {"Google", SearchEngine::google},
    {"Ecosia", SearchEngine::ecosia},
    {"Startpage", SearchEngine::startpage},
};
constexpr Choice<std::int64_t> sleepTable[] = {{"10 Minuten", 10}, {"20 Minuten", 20}, {"60 Minuten", 60}, {"Nie", 0}};
constexpr Choice<bool> accessTable[] = {{"Mein Claude-Abo", false}, {"Meinen API-Schlüssel", true}};

}  // namespace

std::span<const Choice<SearchEngine>> engines() { return engineTable; }
std::span<const Choice<std::int64_t>> sleepDelays() { return sleepTable; }
std::span<const Choice<bool>> access() { return accessTable; }

}  // namespace kv::SettingsChoices

namespace kv::ClaudeAccessForm {

bool found(const std::string& path) {
    if (path.empty()) return false;
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool canSave(std::string_view keyInput) { return !trimBlanks(keyInput).empty(); }

}  // namespace kv::ClaudeAccessForm
