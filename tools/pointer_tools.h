// The tools that work with the mouse alone: clicking, resting the pointer on
// something, and dragging from one place to another.
#pragma once

#include <memory>
#include <string_view>

#include "base/json.h"
#include "base/task.h"
#include "tools/input.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

// Entered with the targeted tab; each throws ToolError.
Task<Json> click(Call call, std::shared_ptr<BrowserTab> tab);
Task<Json> hover(Call call, std::shared_ptr<BrowserTab> tab);
Task<Json> drag(Call call, std::shared_ptr<BrowserTab> tab);

// The modifier keys a click's "modifiers" text names: cmd or command, shift,
// alt or option, in any letter case and anywhere in the text.
Input::Modifiers clickModifiers(std::string_view text);

}  // namespace kv::Tools
