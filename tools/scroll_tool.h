// The tool that scrolls a page: by wheel events in the middle of the view,
// or to a numbered element.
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
Task<Json> scroll(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
