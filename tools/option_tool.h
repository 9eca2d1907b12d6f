// Choosing an option of a numbered selection list.
#pragma once

#include <memory>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

Task<Json> selectOption(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
