/*
 * Stores a captured login, then clears the browser's prompt unless another one replaced it during
 * the wait; dismissing clears it without storing.
 */
#include "ui/login/offered_login.h"

#include "core/passwords.h"

namespace kv::OfferedLogin {

Task<void> save(Browser& browser, Passwords& passwords, SavePrompt prompt) {
    bool stored = co_await passwords.save(prompt.host, prompt.username, prompt.password, "");
    if (stored && browser.savePrompt.get() == prompt) browser.savePrompt.set(std::nullopt);
}

void dismiss(Browser& browser) { browser.savePrompt.set(std::nullopt); }

}  // namespace kv::OfferedLogin
