/*
 * Finds the CLI's executable by trying fixed places in order, and reads, stores or removes the API
 * key in the keyring. Reading and writing name the item by the same service and account, which is
 * how a stored key is found again.
 */
#include "agents/claude_access.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"
#include "platform/secret_store.h"

namespace kv {

// Built at the first call and kept; the order decides when several places hold an executable.
const std::vector<std::string>& ClaudeAccess::candidates() {
    static const std::vector<std::string> list = [] {
        std::string home = g_get_home_dir();
        return std::vector<std::string>{home + "/.local/bin/claude", "/opt/homebrew/bin/claude",
                                        "/usr/local/bin/claude", home + "/.claude/local/claude"};
    }();
    return list;
}

std::string ClaudeAccess::detectPath() { return detectPathAmong(candidates()); }

std::string ClaudeAccess::detectPathAmong(const std::vector<std::string>& among) {
    for (const auto& path : among) {
        struct stat st{};
        // stat() follows symbolic links, so a link to the program counts. The regular-file test is
        // needed because directories usually pass X_OK too.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
            return path;
    }
    // This path need not exist.
    return among.empty() ? std::string() : among.front();
}

Task<std::optional<std::string>> ClaudeAccess::apiKey() {
    auto key = co_await SecretStore::shared().lookup(keyService, keyAccount);
    if (!key || key->empty() || !isValidUtf8(*key)) co_return std::nullopt;
    co_return key;
}

Task<bool> ClaudeAccess::setAPIKey(std::optional<std::string> key) {
    co_return co_await setAPIKey(std::move(key), SecretStore::shared());
}

Task<bool> ClaudeAccess::setAPIKey(std::optional<std::string> key, SecretStore& keyring) {
    std::string trimmed = trimBlanksAndNewlines(key.value_or(""));
    if (trimmed.empty()) co_return co_await keyring.clear(keyService, keyAccount);
    // The keyring wants a label; the service name is the one that tells the user what it is.
    co_return co_await keyring.store(keyService, keyAccount, keyService, trimmed);
}

}  // namespace kv
