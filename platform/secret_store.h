// The desktop's keyring (the freedesktop Secret Service, through libsecret).
//
// Every item of the program carries two string attributes, "service" and
// "account", which together identify it, a label, an optional comment (a
// third attribute), and a secret of bytes. The
// items live in the default collection under the program's own schema, so
// items of other programs are never seen, changed or removed.
//
// Every call is asynchronous and bounded by a time-out: a locked keyring that
// waits for its unlock prompt, or a Secret Service that never answers, cannot
// stall the caller. A call that fails or runs out of time reports failure
// (false or std::nullopt); none throws, and no secret is ever logged.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/task.h"

typedef struct _SecretService SecretService;

namespace kv {

class SecretStore {
public:
    struct Item {
        std::string service;
        std::string account;
        std::string label;
        std::string comment;
        // The secret's bytes; only when the search asked for secrets and the
        // item could be unlocked.
        std::optional<std::string> secret;
    };

    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    // The desktop's Secret Service; lives as long as the process.
    static SecretStore& shared();

    // A store with a connection of its own, opened at its first call to the
    // Secret Service under the standard D-Bus name (or the name that the
    // environment variable SECRET_SERVICE_BUS_NAME holds at that moment).
    explicit SecretStore(std::chrono::milliseconds timeout = defaultTimeout);
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // Stores the secret under service and account. An item with the same
    // service and account is replaced (secret and label); until the keyring
    // has accepted the new secret the old one stays untouched. True when the
    // keyring accepted it.
    // A comment is stored as a further attribute; an item with other comment
    // then is not replaced but kept beside it, so items whose comment changes
    // are changed with update().
    Task<bool> store(std::string service, std::string account, std::string label,
                     std::string secret, std::optional<std::string> comment = std::nullopt);

    // Replaces secret and comment of the items with this service and account
    // in place; their labels stay. Locked items are not unlocked: that fails.
    enum class UpdateResult { updated, notFound, failed };
    Task<UpdateResult> update(std::string service, std::string account, std::string secret,
                              std::string comment);

    // The secret of the item with this service and account; std::nullopt when
    // there is none or the keyring cannot be asked.
    Task<std::optional<std::string>> lookup(std::string service, std::string account);

    // All items whose attributes match the given ones (an unset one matches
    // any value), with their secrets when asked for. std::nullopt when the
    // search itself fails.
    Task<std::optional<std::vector<Item>>> search(std::optional<std::string> service,
                                                       std::optional<std::string> account,
                                                       bool withSecrets);

    // Every unlocked item of the program, without secrets and without asking
    // to unlock anything. An item deleted while the list is read is left out
    // (a plain search fails as a whole then). std::nullopt when the keyring
    // cannot be asked.
    Task<std::optional<std::vector<Item>>> list();

    // Removes every item matching the given attributes (an unset one matches
    // any value). True when the keyring answered, whether or not anything
    // matched.
    Task<bool> clear(std::optional<std::string> service, std::optional<std::string> account);

private:
    Task<SecretService*> service();

    std::chrono::milliseconds timeout_;
    SecretService* service_ = nullptr;  // owned reference once opened
};

}  // namespace kv
