// Tooltip texts that name a key: the key the menu shows for the same command.
// The other platform's key glyphs are shown in this desktop's words: ⌘ as
// "Strg+", ⌥ as "Alt+", ⇧ as "Umschalt+"; back and forward have the keys of
// Linux browsers.
#pragma once

#include <string>
#include <string_view>

namespace kv::KeyTexts {

inline constexpr const char* back = "Zurück (Alt+←)";
inline constexpr const char* forward = "Vorwärts (Alt+→)";
inline constexpr const char* reload = "Neu laden (Strg+R)";
inline constexpr const char* bookmark = "Lesezeichen (Strg+D)";
inline constexpr const char* helperPanel = "Helfer-Leiste (Strg+J)";
inline constexpr const char* voiceMode = "Gesprächsmodus (Strg+Umschalt+Leertaste): sprechen statt tippen";
inline constexpr const char* send = "Senden (↩)";
inline constexpr const char* followUp = "Nachreichen (↩)";

// A key combination written with the other platform's glyphs ("⌘⇧Leertaste")
// in this desktop's words ("Strg+Umschalt+Leertaste").
std::string desktopKeys(std::string_view glyphs);

}  // namespace kv::KeyTexts
