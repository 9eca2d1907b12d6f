// The password store: the user's logins as items of the keyring. The store
// keeps only the list of logins; a password is read from the keyring one at a
// time, when it is needed. Keyring calls are asynchronous (a locked or hanging
// keyring must not freeze the window) and report failure only as a flag or an
// empty value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/observed.h"
#include "base/task.h"

namespace kv {

class OwnerAuth;
class SecretStore;

// One stored login without its password.
struct PasswordEntry {
    std::string host;  // host key, see Passwords::normalize
    std::string username;
    std::string title;

    // The host key, a line feed, the user name.
    std::string id() const { return host + "\n" + username; }
    bool operator==(const PasswordEntry&) const = default;
};

class Passwords {
public:
    // Service of a login's keyring item: this prefix plus the host key.
    static constexpr std::string_view servicePrefix = "kalvorine:";

    struct ImportResult {
        std::int64_t added = 0;
        std::int64_t updated = 0;
        std::int64_t skipped = 0;
        bool operator==(const ImportResult&) const = default;
    };

    // The store of the process on the user's keyring, made on first use; it
    // starts loading the list at once.
    static Passwords& shared();

    // A store on a keyring (which must outlive it) and an owner check.
    Passwords(SecretStore& keyring, std::shared_ptr<OwnerAuth> ownerAuth);
    Passwords(const Passwords&) = delete;
    Passwords& operator=(const Passwords&) = delete;

    // All stored logins, sorted by host, then by user name.
    Observed<std::vector<PasswordEntry>> entries;
    // Outcome and file (a path) of the last CSV import.
    Observed<std::optional<std::string>> lastReport;
    Observed<std::optional<std::string>> lastFile;

    // Rebuilds entries from the keyring; a failure empties the list.
    Task<void> reload();
    // Returns once the list has been read from the keyring (at once when it
    // has been); starts the first read when none has started. Whoever judges
    // by the list right after start (login capture, the login tools) waits
    // for it first.
    Task<void> loaded();
    // The logins for a page: same host, or one is a subdomain of the other.
    std::vector<PasswordEntry> entriesFor(const std::optional<std::string>& url) const;
    // Stores a login (host may be a bare host or a whole URL): updates the
    // item or adds it; reloads the list. True when the keyring took it.
    Task<bool> save(std::string host, std::string username, std::string password, std::string title);
    // The stored password; std::nullopt when missing, unreadable or not UTF-8.
    Task<std::optional<std::string>> password(PasswordEntry entry);
    // Deletes the login's item and reloads the list.
    Task<void> remove(PasswordEntry entry);
    // Asks the device owner (reason shown in the dialog); true when they proved it.
    Task<bool> authenticate(std::string reason);

    // The host key of a site typed as host or URL: lower case, without "www.".
    static std::string normalize(std::string_view site);
    // A new random password of max(length, 12) characters with at least one
    // upper-case letter, lower-case letter, digit and symbol.
    static std::string generate(int length);

    // CSV import (login exports of password managers and browsers).
    // Imports the file, records the report and the file, opens the passwords sheet.
    Task<void> importFile(std::string path);
    // Imports the file through save(); changes the keyring and the list.
    Task<ImportResult> importCSV(std::string path);
    // Rows of fields; *unterminated (when given) tells whether the text ended
    // inside a quoted field.
    static std::vector<std::vector<std::string>> parseCSV(std::string_view text, bool* unterminated = nullptr);
    // The report text of an import.
    static std::string importReport(const ImportResult& result);

private:
    SecretStore& keyring_;
    std::shared_ptr<OwnerAuth> ownerAuth_;
    std::uint64_t reloadsStarted_ = 0;
    std::uint64_t reloadApplied_ = 0;
    Waiter<bool> firstRead_;
    std::shared_ptr<Waiter<bool>> lastImport_;
};

}  // namespace kv
