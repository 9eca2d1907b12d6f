// Bringing logins into the store from the passwords sheet: one typed login,
// a CSV export chosen or dropped, and the imported file moved to the Trash.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/task.h"
#include "core/passwords.h"

namespace kv::LoginImport {

struct TypedLogin {
    std::string host;
    std::string user;
    std::string password;
};

// Saves the login as typed (the store normalises the host). Nothing without
// a site or a password (a site of blanks counts as given). True only when the
// keyring took it: only then may the fields be emptied, so a generated
// password is never lost.
Task<bool> save(Passwords& passwords, TypedLogin login);

// The file a drop imports: the first whose extension is "csv" in any case.
std::optional<std::string> droppedCSV(const std::vector<std::string>& paths);

// Moves the imported file to the Trash. Only when that worked does the report
// say so and the file is forgotten; otherwise both stay, and with them the
// button, since the file holds every password in the clear.
bool trashImportedFile(Passwords& passwords, const std::string& path, const std::string& report);

constexpr std::string_view trashedSuffix = " · CSV im Papierkorb";
constexpr std::string_view importHint =
    "So geht der Import: im Browser oder Passwort-Manager den Export aller Passwörter als CSV-Datei wählen → "
    "CSV sichern → hier auswählen oder einfach in dieses Fenster ziehen. Kalvorine legt alles im Schlüsselbund "
    "deines Desktops ab; die CSV legst du danach mit einem Klick in den Papierkorb.";
constexpr std::string_view chooserMessage = "CSV-Export eines Browsers oder Passwort-Managers (z. B. Chrome, Firefox) auswählen";
constexpr std::string_view sitePlaceholder = "Seite, z. B. wikipedia.org";

}  // namespace kv::LoginImport
