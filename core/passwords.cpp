/*
 * Keeps the list of logins in step with the keyring. save() and remove() change the keyring first
 * and then call reload(), which rebuilds the whole list instead of patching it. An item is
 * addressed by service and user name, the service being the prefix plus the host key from
 * normalize(), so a change to normalize() would leave existing items unreachable under their old
 * keys.
 */
#include "core/passwords.h"

#include <algorithm>
#include <utility>

#include "base/random.h"
#include "base/text.h"
#include "base/url.h"
#include "platform/owner_auth.h"
#include "platform/secret_store.h"

namespace kv {
namespace {

// Password alphabet: no I, O, l, 0 or 1, which are easily mistaken.
constexpr std::string_view passwordGroups[] = {
    "ABCDEFGHJKLMNPQRSTUVWXYZ",
    "abcdefghijkmnopqrstuvwxyz",
    "23456789",
    "-_!?#%+=@",
};
constexpr std::size_t minimumPasswordLength = 12;

std::string labelFor(const std::string& hostKey) { return "Kalvorine – " + hostKey; }

}  // namespace

Passwords& Passwords::shared() {
    static Passwords* store = [] {
        auto* s = new Passwords(SecretStore::shared(), OwnerAuth::accountPassword());
        spawn(s->reload());
        return s;
    }();
    return *store;
}

Passwords::Passwords(SecretStore& keyring, std::shared_ptr<OwnerAuth> ownerAuth)
    : keyring_(keyring), ownerAuth_(std::move(ownerAuth)) {}

Task<void> Passwords::reload() {
    // Numbered before the wait, to order overlapping reloads: if the second finishes first,
    // reloadApplied_ is 2 and the first, with number 1, is thrown away.
    const auto started = ++reloadsStarted_;
    auto items = co_await keyring_.list();
    std::vector<PasswordEntry> list;
    if (items) {
        for (auto& item : *items) {
            // Items of other services in the keyring are left out; "kalvorine:shop.example" is
            // listed as shop.example.
            if (!item.service.starts_with(servicePrefix)) continue;
            list.push_back({item.service.substr(servicePrefix.size()), item.account, item.comment});
        }
    }
    // std::unique drops only neighbours, so the sort has to come first. Being stable, it keeps the
    // keyring's order among equal logins, and the first of them survives.
    std::stable_sort(list.begin(), list.end(), [](const PasswordEntry& a, const PasswordEntry& b) {
        if (a.host != b.host) return a.host < b.host;
        return a.username < b.username;
    });
    // Another program may have stored two items for one login; list it once.
    list.erase(std::unique(list.begin(), list.end(),
                           [](const PasswordEntry& a, const PasswordEntry& b) {
                               return a.host == b.host && a.username == b.username;
                           }),
               list.end());
    // Reloads can overlap; an older answer must not replace a newer one.
    if (started < reloadApplied_) co_return;
    reloadApplied_ = started;
    entries.set(std::move(list));
    // Also reached when the keyring failed, so loaded() does not wait forever.
    firstRead_.set(true);
}

Task<void> Passwords::loaded() {
    if (!reloadsStarted_) spawn(reload());
    co_await firstRead_.wait();
}

std::vector<PasswordEntry> Passwords::entriesFor(const std::optional<std::string>& url) const {
    if (!url) return {};
    std::string host = urlHost(*url);
    if (host.empty()) return {};
    const std::string page = normalize(host);
    std::vector<PasswordEntry> out;
    for (const auto& e : entries.get()) {
        // The dot keeps the match on whole labels: an entry for shop.example fits
        // login.shop.example but not myshop.example.
        if (e.host == page || page.ends_with("." + e.host) || e.host.ends_with("." + page)) out.push_back(e);
    }
    return out;
}

Task<bool> Passwords::save(std::string host, std::string username, std::string password, std::string title) {
    const std::string key = normalize(host);
    const std::string service = std::string(servicePrefix) + key;
    auto status = co_await keyring_.update(service, username, password, title);
    bool ok = status == SecretStore::UpdateResult::updated;
    // Only a missing item is added. After any other failure nothing is stored, and the result is
    // false.
    if (status == SecretStore::UpdateResult::notFound)
        ok = co_await keyring_.store(service, username, labelFor(key), password, title);
    co_await reload();
    co_return ok;
}

Task<std::optional<std::string>> Passwords::password(PasswordEntry entry) {
    auto secret = co_await keyring_.lookup(std::string(servicePrefix) + entry.host, entry.username);
    if (!secret || !isValidUtf8(*secret)) co_return std::nullopt;
    co_return secret;
}

Task<void> Passwords::remove(PasswordEntry entry) {
    co_await keyring_.clear(std::string(servicePrefix) + entry.host, entry.username);
    co_await reload();
}

Task<bool> Passwords::authenticate(std::string reason) {
    if (!ownerAuth_) co_return false;
    co_return co_await ownerAuth_->authenticate(std::move(reason));
}

std::string Passwords::normalize(std::string_view site) {
    const std::string trimmed = trimBlanks(site);
    const std::string candidate = trimmed.find("://") == std::string::npos ? "https://" + trimmed : trimmed;
    auto parts = parseUrl(candidate);
    std::string host = parts && !parts->host.empty() ? parts->host : trimmed;
    host = lowercased(host);
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

// Draws one character from each group, fills up from all groups together, then shuffles. A length
// of 20 means 4 required and 16 free characters; zero or a negative length gives 12.
std::string Passwords::generate(int length) {
    std::string all;
    for (auto group : passwordGroups) all += group;
    std::string chars;
    for (auto group : passwordGroups) chars += group[secureRandomBelow(std::uint32_t(group.size()))];
    const std::size_t wanted = std::max<std::size_t>(length > 0 ? std::size_t(length) : 0, minimumPasswordLength);
    while (chars.size() < wanted) chars += all[secureRandomBelow(std::uint32_t(all.size()))];
    // Fisher–Yates, so the four required characters can be anywhere.
    for (std::size_t i = chars.size() - 1; i > 0; --i)
        std::swap(chars[i], chars[secureRandomBelow(std::uint32_t(i + 1))]);
    return chars;
}

}  // namespace kv
