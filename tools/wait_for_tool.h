// Waiting until a text shows up in the page of a tab.
#pragma once

#include <memory>
#include <string>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

// Seconds with one decimal and a point, whatever the process's locale.
std::string tenths(double seconds);

Task<Json> waitFor(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
