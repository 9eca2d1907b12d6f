// Showing and copying stored passwords in the passwords sheet: only after
// the device owner proved their presence, never written anywhere else. The
// shown passwords live in this object only; when it goes (the sheet closes)
// they are gone, also when an owner check ends later.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/observed.h"
#include "core/passwords.h"

namespace kv {

class PasswordReveal {
public:
    // copyText puts a text on the clipboard.
    PasswordReveal(Passwords& passwords, std::function<void(const std::string&)> copyText);
    ~PasswordReveal();
    PasswordReveal(const PasswordReveal&) = delete;
    PasswordReveal& operator=(const PasswordReveal&) = delete;

    // Hides a shown password at once; otherwise asks the owner and shows the
    // stored password ("?" when it cannot be read). A refusal changes nothing.
    void toggle(const PasswordEntry& entry);
    // Asks the owner, then copies the stored password; nothing when refused
    // or unreadable. The shown passwords stay as they are.
    void copy(const PasswordEntry& entry);

    // The password shown for an entry's id, if any.
    std::optional<std::string> shown(const std::string& entryID) const;
    // Notifies after every change of the shown passwords.
    sigc::connection observe(std::function<void()> slot);

private:
    struct State;
    static Task<void> reveal(std::weak_ptr<State> state, Passwords& passwords, PasswordEntry entry);
    static Task<void> copyAfterCheck(std::function<void(const std::string&)> copyText, Passwords& passwords,
                                      PasswordEntry entry);

    Passwords& passwords_;
    std::shared_ptr<State> state_;
};

}  // namespace kv
