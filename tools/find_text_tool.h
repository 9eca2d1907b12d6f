// Searching the visible text of a page: the first hit is selected, scrolled
// into view and pointed at.
#pragma once

#include <memory>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

Task<Json> findText(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
