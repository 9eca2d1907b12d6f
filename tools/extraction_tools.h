// Reading what a page holds without acting on it like a user: its links and
// tables as Markdown, and the value of a script the helper writes.
#pragma once

#include <memory>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

Task<Json> getLinks(Call call, std::shared_ptr<BrowserTab> tab);
Task<Json> getTables(Call call, std::shared_ptr<BrowserTab> tab);
// Runs "code" as the body of an async function in the page's own world.
// A script that throws fails the call with the page's message.
Task<Json> runJs(Call call, std::shared_ptr<BrowserTab> tab);

}  // namespace kv::Tools
