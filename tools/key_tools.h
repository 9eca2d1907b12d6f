// The tool that presses a key or key combination in a page.
#pragma once

#include <memory>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

// Entered with the targeted tab; throws ToolError.
Task<Json> pressKey(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
