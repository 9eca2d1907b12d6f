// The password store as the helpers see it: who is stored for a site, a new
// strong password for an account, a login the helper was given. No result
// ever carries a password.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
struct PasswordEntry;
}  // namespace kv

namespace kv::Tools {

// "- <host>: <user name>" per login, joined with line feeds; the text for
// no match when the list is empty.
std::string loginList(const std::vector<PasswordEntry>& logins);

// passwords_list without a domain: the logins for the tab's address.
Task<Json> passwordsListHere(Call call, std::shared_ptr<BrowserTab> tab);
Task<Json> passwordCreate(Call call, std::shared_ptr<BrowserTab> tab);
Task<Json> passwordSave(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
