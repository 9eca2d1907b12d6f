// The tool read_page: the page as text, every numbered element and the
// page's text.
#pragma once

#include <memory>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv::Tools {

Task<Json> readPage(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
