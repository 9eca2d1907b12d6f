// Making Kalvorine the desktop's web browser: a desktop entry in the user's
// applications folder and the default handler of http and https addresses.
// The entry names no CSV type, so that opening a CSV file elsewhere never
// starts an import of every password in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::DefaultBrowser {

constexpr std::string_view desktopID = "de.vep.kalvorine.desktop";

// The entry's text for the program at that path.
std::string desktopEntry(const std::string& program);
// One argument of an entry's Exec line, quoted where the format asks for it.
std::string execArgument(std::string_view arg);
// $XDG_DATA_HOME/applications/de.vep.kalvorine.desktop
std::filesystem::path desktopFile();
// The running program's own path.
std::string programPath();

// Writes the entry when there is none yet; true when it exists afterwards.
bool ensureDesktopFile(const std::string& program);
// Writes the entry when missing and makes it the handler of http and https.
// Failures are not reported; true when both defaults were set.
bool makeDefault();

}  // namespace kv::DefaultBrowser
