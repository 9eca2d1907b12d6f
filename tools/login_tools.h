// Putting a saved login into the page the way a person would: the pointer
// goes to the field, clicks, selects its content and types. The password
// goes from the keyring into the page only, and only into a password field
// of a page the login belongs to.
#pragma once

#include <memory>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

Task<Json> loginFill(Call call, std::shared_ptr<BrowserTab> tab);
Task<Json> passwordFill(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
