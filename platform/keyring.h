// Generic-password items in the user's keyring (the Secret Service): each item
// is identified by its service and account and carries a label, a comment
// and the secret. Every call is asynchronous with a time-out, so a keyring
// that hangs or asks for unlocking cannot freeze the program; a call that
// fails or times out reports failure.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/task.h"

namespace kv {

struct KeyringItem {
    std::string service;
    std::string account;
    std::string label;
    std::string comment;
    bool operator==(const KeyringItem&) const = default;
};

enum class KeyringStatus { ok, notFound, failed };

class Keyring {
public:
    virtual ~Keyring() = default;

    // The user's default collection of the Secret Service, through libsecret.
    // Items are never unlocked and no collection is ever created: a locked
    // keyring makes the calls fail.
    static std::shared_ptr<Keyring> secretService(
        std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // All unlocked items of the program, without secrets; std::nullopt when
    // the keyring cannot be asked.
    virtual Task<std::optional<std::vector<KeyringItem>>> list() = 0;
    // The secret of the item; std::nullopt when it is missing, locked or
    // cannot be read.
    virtual Task<std::optional<std::string>> read(std::string service, std::string account) = 0;
    // Replaces the secret and the comment of the item (the label stays).
    virtual Task<KeyringStatus> update(std::string service, std::string account, std::string secret,
                                       std::string comment) = 0;
    // Adds an item to the default collection.
    virtual Task<bool> add(std::string service, std::string account, std::string secret,
                           std::string label, std::string comment) = 0;
    // Deletes the item; true when it is gone afterwards (also when there was none).
    virtual Task<bool> remove(std::string service, std::string account) = 0;
};

}  // namespace kv
