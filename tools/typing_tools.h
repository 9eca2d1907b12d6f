// The tools that put text into page fields: type (one field) and fill_form
// (several fields, then optionally a click that sends the form).
#pragma once

#include <memory>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

Task<Json> type(Call call, std::shared_ptr<BrowserTab> tab);
Task<Json> fillForm(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
