// Running a page script in a tab's web view and reading its answer.
#pragma once

#include <memory>
#include <string>

#include "base/json.h"
#include "base/task.h"
#include "tools/js.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

// The script's answer as text (empty for none). The view is hosted first, as
// for every tool. Throws ToolError "JavaScript-Fehler: …" when the script
// fails. An answer "FEHLER: …" is an answer like any other.
Task<std::string> js(std::shared_ptr<BrowserTab> tab, JS::Script script);

// The answer of a script that answers a JSON object. Throws ToolError
// "Seite antwortet unerwartet: …" for any other answer.
Task<Json> json(std::shared_ptr<BrowserTab> tab, JS::Script script);

}  // namespace kv::Tools
