#include "tools/key_tools.h"

#include <string>

#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/input.h"
#include "tools/input_events.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/tool_args.h"

namespace kv::Tools {

Task<Json> pressKey(Call call, std::shared_ptr<BrowserTab> tab) {
    auto* view = liveView(*tab);
    // A page held by its dialog takes no key: where it went, nobody could say.
    if (tab->openDialog.get()) throw ToolError(notAnswering(tab.get()));
    const Input::detail::ViewHold hold(view);
    const std::string key = stringArg(call.args, "key").value_or("Enter");
    if (!co_await Input::press(view, key)) throw ToolError("Unbekannte Taste „" + key + "“.");
    co_await settle(tab, /*quick=*/true);
    co_return co_await actionResult(std::move(call), tab, "Taste " + key + " gedrückt");
}

}  // namespace kv::Tools
