// Filling a stored login into the page of a tab: the page marks its login
// fields, then the user name and password are written into them.
#pragma once

#include <memory>

#include "base/task.h"
#include "core/passwords.h"

namespace kv {

class BrowserTab;

namespace LoginFill {

// Ends silently when the tab sleeps, the keyring has no password for the
// entry or the page has no login fields. The password is read at this moment
// and reaches the page only as a script argument.
Task<void> fill(Passwords& passwords, std::shared_ptr<BrowserTab> tab, PasswordEntry entry);

}  // namespace LoginFill
}  // namespace kv
