// Running a page script in a tab's web view and reading its answer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/task.h"
#include "tools/js.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

// The script's answer as text (empty for none), from the program's own
// script world, within the page deadline. The view is hosted first, as for
// every tool; a tab closed meanwhile is not woken (TabClosed). Throws
// ToolError "JavaScript-Fehler: …" when the script fails, and the page
// deadline's errors. An answer "FEHLER: …" is an answer like any other.
// Throws PageReplaced when the view commits another page before the answer
// came: callers that poll ask the new page, the others end with it.
Task<std::string> js(std::shared_ptr<BrowserTab> tab, JS::Script script);

// The answer of a script that answers a JSON object. Throws ToolError
// "Seite antwortet unerwartet: …" for any other answer.
Task<Json> json(std::shared_ptr<BrowserTab> tab, JS::Script script);

// The text of a JSON string literal as the engine writes one; a lone
// surrogate becomes U+FFFD. Empty for anything else.
std::string readJsonText(std::string_view json);

}  // namespace kv::Tools
