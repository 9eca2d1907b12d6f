/*
 * Saves a typed login, picks a CSV file from a drop and trashes an imported file, keeping no state
 * between calls.
 */
#include "ui/sheets/login_import.h"

#include <gio/gio.h>

#include <filesystem>

#include "base/text.h"

namespace kv::LoginImport {

// Takes the login by value, so the coroutine owns the texts whenever it runs.
Task<bool> save(Passwords& passwords, TypedLogin login) {
    if (login.host.empty() || login.password.empty()) co_return false;
    co_return co_await passwords.save(std::move(login.host), std::move(login.user), std::move(login.password), "");
}

std::optional<std::string> droppedCSV(const std::vector<std::string>& paths) {
    // From "a.txt", "B.CSV" and "c.csv" this returns "B.CSV", spelled as given.
    for (const auto& p : paths)
        if (lowercased(std::filesystem::path(p).extension().string()) == ".csv") return p;
    return std::nullopt;
}

bool trashImportedFile(Passwords& passwords, const std::string& path, const std::string& report) {
    GFile* file = g_file_new_for_path(path.c_str());
    const bool trashed = g_file_trash(file, nullptr, nullptr);
    g_object_unref(file);
    if (!trashed) return false;
    passwords.lastFile.set(std::nullopt);
    passwords.lastReport.set(report + std::string(trashedSuffix));
    return true;
}

}  // namespace kv::LoginImport
