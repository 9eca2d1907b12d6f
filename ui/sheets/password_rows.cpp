#include "ui/sheets/password_rows.h"

#include "base/text.h"

namespace kv::PasswordRows {

std::vector<const PasswordEntry*> shown(const std::vector<PasswordEntry>& entries, std::string_view query) {
    const std::string q = lowercased(query);
    std::vector<const PasswordEntry*> out;
    for (const auto& e : entries)
        if (q.empty() || e.host.find(q) != std::string::npos || lowercased(e.username).find(q) != std::string::npos)
            out.push_back(&e);
    return out;
}

std::string countLine(std::size_t count) { return std::to_string(count) + " Zugänge"; }

std::string userLine(const PasswordEntry& entry) {
    return entry.username.empty() ? "(ohne Benutzername)" : entry.username;
}

std::string revealReason(const PasswordEntry& entry) { return "Passwort für " + entry.host + " anzeigen"; }
std::string copyReason(const PasswordEntry& entry) { return "Passwort für " + entry.host + " kopieren"; }

}  // namespace kv::PasswordRows
