// Importing logins from CSV files: the exports of browsers and password
// managers, recognised by the names in their header.
#include <glib.h>

#include <algorithm>
#include <set>

#include "base/text.h"
#include "core/browser.h"
#include "core/passwords.h"

namespace kv {
namespace {

constexpr const char* nothingFoundReport =
    "Keine Passwörter gefunden – ist das der CSV-Export eines Browsers oder Passwort-Managers?";

// Accepted header names of each column, compared lower-cased and trimmed.
struct ColumnNames {
    // Write new names in lower case: the header cells are lower-cased before the comparison, these
    // are not.
    std::vector<std::string_view> site{"url", "website", "login_uri", "origin", "web site"};
    std::vector<std::string_view> user{"username", "login", "login_username", "benutzername", "user"};
    std::vector<std::string_view> password{"password", "passwort", "login_password"};
    std::vector<std::string_view> title{"title", "name", "titel"};
};

// The leftmost matching header cell wins, whatever the order of names: with "login_uri,url" the
// site column is 0.
std::optional<std::size_t> findColumn(const std::vector<std::string>& header,
                                      const std::vector<std::string_view>& names) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (std::find(names.begin(), names.end(), header[i]) != names.end()) return i;
    return std::nullopt;
}

// Gives nothing for a file that cannot be read or is not UTF-8. The length is passed on, so a NUL
// byte does not cut the text short. A byte-order mark left in place would become part of the first
// header name.
std::optional<std::string> readFileText(const std::string& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
    std::string text(contents, length);
    g_free(contents);
    if (!isValidUtf8(text)) return std::nullopt;
    // Spreadsheet programs put a byte-order mark before UTF-8 CSV files.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

}  // namespace

// Reads character by character with one state, inside or outside quotes. Commas and line feeds
// inside quotes belong to the field, and a doubled quote there stands for one: a,"b,""c""" gives
// the two fields a and b,"c". CR LF becomes LF beforehand, inside quotes too; a lone CR stays.
std::vector<std::vector<std::string>> Passwords::parseCSV(std::string_view input, bool* unterminated) {
    std::string text;
    text.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
        text += input[i];
    }
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
                continue;
            }
            quoted = false;  // the next character follows the rules outside quotes
            continue;
        }
        switch (c) {
        case '"':
            quoted = true;
            break;
        case ',':
            row.push_back(std::move(field));
            // A moved-from string has no guaranteed content, so it is emptied before the next
            // field.
            field.clear();
            break;
        case '\n':
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            break;
        default:
            field += c;
        }
    }
    // The last line may lack its line feed. After "a," the row holds one field and the open one is
    // empty, which gives "a" and ""; after a final line feed both are empty and no extra row
    // appears.
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    if (unterminated) *unterminated = quoted;
    return rows;
}

// Without a single saved login the text is the nothing-found one, even if rows were skipped.
// Counts of 2, 1 and 1 give "2 neu, 1 aktualisiert, 1 übersprungen".
std::string Passwords::importReport(const ImportResult& r) {
    if (r.added + r.updated > 0) {
        std::string report = std::to_string(r.added) + " neu, " + std::to_string(r.updated) + " aktualisiert";
        if (r.skipped >= 1) report += ", " + std::to_string(r.skipped) + " übersprungen";
        return report;
    }
    return nothingFoundReport;
}

// An unreadable file, an empty one or a header without site, user and password columns gives all
// zeros, which importReport() words as nothing found. The title column is optional.
Task<Passwords::ImportResult> Passwords::importCSV(std::string path) {
    ImportResult result;
    auto text = readFileText(path);
    if (!text) co_return result;
    bool unterminated = false;
    auto rows = parseCSV(*text, &unterminated);
    if (rows.empty()) co_return result;

    std::vector<std::string> header;
    for (const auto& cell : rows.front()) header.push_back(lowercased(trimBlanks(cell)));
    const ColumnNames names;
    auto site = findColumn(header, names.site);
    auto user = findColumn(header, names.user);
    auto pass = findColumn(header, names.password);
    auto title = findColumn(header, names.title);
    if (!site || !user || !pass) co_return result;
    // Highest index a row must reach. For name,url,username,password it is 3, so rows with fewer
    // than four fields are passed over without being counted; a blank line, being one empty field,
    // is among them.
    const std::size_t needed = std::max({*site, *user, *pass});

    co_await loaded();
    // Taken before the first save(), which reloads entries: afterwards the list could no longer
    // tell a new login from an old one. The keys have the form of PasswordEntry::id().
    std::set<std::string> known;
    for (const auto& e : entries.get()) known.insert(e.id());

    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        // A quote left open swallowed the rest of the file into this row: its
        // fields are not what the file meant, so it is skipped, not saved.
        if (unterminated && r + 1 == rows.size()) {
            ++result.skipped;
            continue;
        }
        if (row.size() <= needed) continue;
        const std::string hostKey = normalize(row[*site]);
        const std::string& username = row[*user];
        const std::string& password = row[*pass];
        if (hostKey.empty() || password.empty()) {
            ++result.skipped;
            continue;
        }
        std::string rowTitle = title && *title < row.size() ? row[*title] : std::string();
        // save() normalises the site field to the same host key.
        if (!co_await save(row[*site], username, password, std::move(rowTitle))) {
            ++result.skipped;
            continue;
        }
        if (known.contains(hostKey + "\n" + username))
            ++result.updated;
        else
            ++result.added;
    }
    co_return result;
}

// Each import leaves its own waiter in lastImport_ and waits for the one it replaced, which forms
// a queue.
Task<void> Passwords::importFile(std::string path) {
    // Imports run one after the other, in the order they were asked for.
    auto previous = std::exchange(lastImport_, std::make_shared<Waiter<bool>>());
    // Kept here as well, since a later import replaces lastImport_ while this one is still
    // running.
    auto mine = lastImport_;
    if (previous) co_await previous->wait();
    auto result = co_await importCSV(path);
    lastFile.set(path);
    lastReport.set(importReport(result));
    // Releases the next import only after file and report are set, so the two always belong to the
    // same import.
    mine->set(true);
    Browser::shared().sheet.set(Browser::Sheet::passwords);
}

}  // namespace kv
