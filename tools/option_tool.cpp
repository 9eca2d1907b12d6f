#include "tools/option_tool.h"

#include "mcp/tool_results.h"
#include "tools/element_target.h"
#include "tools/js.h"
#include "tools/script_runner.h"
#include "tools/tool_args.h"

namespace kv::Tools {

// Answers the script's short text only: no settling, pointer or look.
Task<Json> selectOption(Call call, std::shared_ptr<BrowserTab> tab) {
    const auto element = elementArg(call.args, "element");
    if (!element) throw ToolError("Elementnummer fehlt – erst look aufrufen.");
    const std::string answer = co_await js(std::move(tab), JS::select(*element, stringArg(call.args, "value").value_or("")));
    if (answer.starts_with("FEHLER")) throw ToolError(answer);
    co_return txt(answer);
}

}  // namespace kv::Tools
