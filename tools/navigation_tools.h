// The tools that manage the tabs a helper works in: opening, switching,
// closing, loading an address, and going back, forward or reloading.
#pragma once

#include <memory>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

// Each throws ToolError. tab_open and navigate find their tab themselves;
// the others are entered with the tab the dispatcher targeted and claimed.
Task<Json> tabOpen(Call call);
Task<Json> tabSwitch(Call call, std::shared_ptr<BrowserTab> tab);
Task<Json> tabClose(Call call, std::shared_ptr<BrowserTab> tab);
Task<Json> navigate(Call call);
Task<Json> history(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
