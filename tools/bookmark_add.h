// bookmarks with the action "add": bookmarks the page of the call's tab.
#pragma once

#include <memory>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

Task<Json> bookmarkAdd(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
