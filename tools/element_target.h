// Where a tool acts: an element number from the last snapshot or x/y in the
// last look image, turned into a point of the tab's web view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/task.h"
#include "core/tab.h"

namespace kv::Tools {

struct Target {
    PagePoint point;    // in the web view's own points
    std::string label;  // the element's short text; empty for x/y
    std::string cover;  // "tag#id" of what lies on top of its centre; empty for x/y
};

// The element number under key: an integer, a number cut toward zero, or a
// text of digits (brackets and blanks around it allowed). Nothing for any
// other value, and for numbers beyond the 64-bit range.
std::optional<std::int64_t> elementArg(const Json& args, const std::string& key);

// The target named by the keys prefix + "element", else prefix + "x" and
// prefix + "y". Throws ToolError.
Task<Target> point(Json args, std::shared_ptr<BrowserTab> tab, std::string prefix);

// The centre of the element numbered n where it lies now, in view points,
// without scrolling it; nothing when its centre is outside the visible area.
// Throws ToolError when no element carries the number.
Task<std::optional<PagePoint>> pointInView(std::shared_ptr<BrowserTab> tab, std::int64_t n);

}  // namespace kv::Tools
