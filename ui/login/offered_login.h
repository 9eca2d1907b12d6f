// The save-password banner's decision on a captured login.
#pragma once

#include "base/task.h"
#include "core/browser.h"

namespace kv {

class Passwords;

namespace OfferedLogin {

// "Speichern": stores the login; the banner goes only once the keyring has
// taken it (and only when it still offers this login). On failure it stays,
// so the password, shown nowhere else, is not lost.
Task<void> save(Browser& browser, Passwords& passwords, SavePrompt prompt);
// "Nicht jetzt": the banner goes; nothing is stored or remembered.
void dismiss(Browser& browser);

}  // namespace OfferedLogin
}  // namespace kv
