/*
 * Shows or copies a password once authentication has succeeded. Revealed passwords sit in a shared
 * State, keyed by entry id, whose observers learn of each change. The reveal coroutine holds that
 * state weakly, so it does not keep passwords in memory after the owner is gone.
 */
#include "ui/sheets/password_reveal.h"

#include "ui/sheets/password_rows.h"

namespace kv {

struct PasswordReveal::State {
    Observed<std::map<std::string, std::string>> revealed;
    std::function<void(const std::string&)> copyText;
};

PasswordReveal::PasswordReveal(Passwords& passwords, std::function<void(const std::string&)> copyText)
    : passwords_(passwords), state_(std::make_shared<State>()) {
    state_->copyText = std::move(copyText);
}

PasswordReveal::~PasswordReveal() = default;

void PasswordReveal::toggle(const PasswordEntry& entry) {
    const std::string key = entry.id();
    // Hiding needs no authentication and happens at once.
    if (state_->revealed->contains(key)) {
        state_->revealed.modify([&](auto& m) { m.erase(key); });
        return;
    }
    spawn(reveal(state_, passwords_, entry));
}

// The coroutine gets its own copy of copyText, so copying can finish after this object is gone.
void PasswordReveal::copy(const PasswordEntry& entry) { spawn(copyAfterCheck(state_->copyText, passwords_, entry)); }

std::optional<std::string> PasswordReveal::shown(const std::string& entryID) const {
    const auto& m = state_->revealed.get();
    auto it = m.find(entryID);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

sigc::connection PasswordReveal::observe(std::function<void()> slot) { return state_->revealed.observe(std::move(slot)); }

// The entry is a copy, but passwords is a reference and must outlive the coroutine.
Task<void> PasswordReveal::reveal(std::weak_ptr<State> state, Passwords& passwords, PasswordEntry entry) {
    if (!co_await passwords.authenticate(PasswordRows::revealReason(entry))) co_return;
    if (state.expired()) co_return;  // the sheet closed meanwhile: read nothing
    auto password = co_await passwords.password(entry);
    // Locks only now, as the owner may also have gone during the second wait. A password that
    // could not be read shows as "?".
    if (auto s = state.lock()) s->revealed.modify([&](auto& m) { m[entry.id()] = password.value_or("?"); });
}

Task<void> PasswordReveal::copyAfterCheck(std::function<void(const std::string&)> copyText, Passwords& passwords,
                                          PasswordEntry entry) {
    if (!co_await passwords.authenticate(PasswordRows::copyReason(entry))) co_return;
    auto password = co_await passwords.password(entry);
    if (password) copyText(*password);
}

}  // namespace kv
