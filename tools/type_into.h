// Putting text into a field of a page the way a person would: pointer to
// the field, a click, emptying it when asked, key by key at a fixed pace,
// Enter when asked. When the keys did not land, a page script inserts the
// text instead. Payment fields are refused before anything happens.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/task.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

// Without an element the text goes to the focused field as it is: no
// click, no emptying, no read-back. Answers the report line "Getippt in …".
// Throws ToolError, also once the page leaves (a navigation starts, or the
// address moves to another origin) before every key went in, saying how
// many did; no key, script fill or Enter follows the page.
Task<std::string> typeInto(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, std::optional<std::int64_t> element,
                           std::string text, bool clear, bool submit);

}  // namespace kv::Tools
