// The page scripts a tool runs, with their arguments. Each script is a named
// function in tools/scripts/; what a tool hands it travels as JSON arguments,
// never as script text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kv::JS {

struct Script {
    std::string function;            // the function, also the file name's stem
    std::string file;                // "<file>.js" under tools/scripts/
    Json args = Json::array();       // the function's arguments, in order
    std::vector<std::string> uses;   // files of helper functions it calls
};

// The text as a script string literal.
std::string quote(std::string_view text);

// The page snapshot: numbers the interactive elements and describes them,
// with up to budget units of page text (none for 0 or less), and with texts
// the page's text in view with its boxes. The texts it cuts are marked for
// the program to cut while passwords were typed (TypedPasswords::redact).
Script snapshot(std::int64_t budget, bool texts = false);
// The page's texts in view with their boxes, as the snapshot gives them.
Script visibleTexts();
// The box, label and cover of the element numbered n, scrolled into view.
Script rect(std::int64_t n);
// The box of the element numbered n where it lies now, not scrolled.
Script box(std::int64_t n);
// The text or value the element numbered n holds.
Script value(std::int64_t n);
// Writes text into the element numbered n; "FEHLER: …" when it cannot.
Script type(std::int64_t n, std::string text, bool clear, bool submit);
// Chooses an option of the select numbered n; "FEHLER: …" when it cannot.
Script select(std::int64_t n, std::string wanted);
// How many keys the page has taken so far, counting from the first call.
Script keyCount();
// Whether the element numbered n, or without a number the focused one, asks
// for card or bank details.
Script isPayment(std::optional<std::int64_t> n);
// Pointer events at a viewport point (CSS pixels).
Script hover(double x, double y);
Script contains(std::string text);
Script findText(std::string text);
Script links(std::string filter);
enum class LoginField { user, password };
Script loginValueLength(LoginField field);
Script setLogin(std::string user, std::string pass);

// Scrolls the page by dy CSS pixels.
Script scrollBy(std::int64_t dy);

Script viewportScript();
Script loginFieldScript();
Script tableScript();
Script documentTitle();

// The body of the async function the web view runs: the helper functions,
// the script's function and its call with the arguments, which arrive as a
// JSON text in the parameter "args". Past the time in the parameter
// "expiry" (milliseconds since 1970) it answers "" and does nothing.
std::string body(const Script& script);

}  // namespace kv::JS
