// The page bodies of the browser tools that work in a tab.
//
// The bodies are built tool by tool; until one exists, its tool answers that
// it is not available yet, after its tab has been targeted and claimed like
// every other page tool's.
#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/page_tools.h"

namespace kv::Tools {

Task<Json> look(std::shared_ptr<BrowserTab>) {
    throw ToolError("Bildschirmfotos sind noch nicht verfügbar.");
    co_return Json();
}

Task<Json> runPageBody(Call, std::shared_ptr<BrowserTab>) {
    throw ToolError(notAvailable);
    co_return Json();
}

}  // namespace kv::Tools
