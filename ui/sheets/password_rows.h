// Which logins the passwords sheet lists, and the texts around them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/passwords.h"

namespace kv::PasswordRows {

// The logins whose host or user name holds the search (case ignored, as
// typed, not trimmed), in the store's order. The title is not searched.
std::vector<const PasswordEntry*> shown(const std::vector<PasswordEntry>& entries, std::string_view query);

// "3 Zugänge", also for one.
std::string countLine(std::size_t count);
// The user name, or "(ohne Benutzername)".
std::string userLine(const PasswordEntry& entry);

// The reasons the owner check shows.
std::string revealReason(const PasswordEntry& entry);
std::string copyReason(const PasswordEntry& entry);

// Tooltips of the row's buttons.
constexpr std::string_view revealTip = "Anzeigen (Passwort des Benutzerkontos)";
constexpr std::string_view copyTip = "Kopieren (Passwort des Benutzerkontos)";
constexpr std::string_view deleteTip = "Löschen";

}  // namespace kv::PasswordRows
