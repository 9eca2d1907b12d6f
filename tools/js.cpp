#include "tools/js.h"

#include <cmath>

#include "core/typed_passwords.h"
#include "tools/page_scripts.h"

namespace kv::JS {
namespace {

Script make(std::string function, std::string file, Json args = Json::array(), std::vector<std::string> uses = {}) {
    return Script{std::move(function), std::move(file), std::move(args), std::move(uses)};
}

// Element numbers travel as their decimal digits, exact at any size.
Json number(std::int64_t n) { return std::to_string(n); }

// How much longer page text that is cut travels, and the key of its marks
// (cutLater); none while no password was typed.
Json slack() {
    const std::size_t units = TypedPasswords::cutSlack();
    if (units == 0) return nullptr;
    return Json{{"units", units}, {"key", TypedPasswords::cutKey()}};
}

// A coordinate that JSON cannot carry becomes the viewport's corner.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

std::string quote(std::string_view text) {
    // A JSON string is script source too; bad UTF-8 becomes U+FFFD.
    return dumpJson(Json(std::string(text)));
}

Script snapshot(std::int64_t budget, bool texts) {
    return make("snapshot", "snapshot", {budget, slack(), texts}, {"cut_later", "texts_in_view"});
}
Script visibleTexts() { return make("visibleTexts", "texts_in_view", {slack()}); }
Script rect(std::int64_t n) { return make("rect", "rect", {number(n), slack()}, {"cut_later"}); }
Script box(std::int64_t n) { return make("box", "box", {number(n)}); }
Script value(std::int64_t n) { return make("value", "value", {number(n)}); }
Script type(std::int64_t n, std::string text, bool clear, bool submit) {
    return make("type", "type", {number(n), std::move(text), clear, submit}, {"find"});
}
Script select(std::int64_t n, std::string wanted) {
    return make("select", "select", {number(n), std::move(wanted)}, {"find"});
}
Script isPayment(std::optional<std::int64_t> n) {
    return make("isPayment", "is_payment", {n ? number(*n) : Json(nullptr)});
}
Script keyCount() { return make("keyCount", "key_count"); }
Script hover(double x, double y) { return make("hover", "hover", {finite(x), finite(y)}); }
Script contains(std::string text) { return make("contains", "contains", {std::move(text)}); }
Script findText(std::string text) { return make("findText", "find_text", {std::move(text), slack()}, {"cut_later"}); }
Script links(std::string filter) { return make("links", "links", {std::move(filter), slack()}, {"cut_later"}); }
Script loginValueLength(LoginField field) {
    return make("loginValueLength", "login_value_length", {field == LoginField::user ? "u" : "p"});
}
Script setLogin(std::string user, std::string pass) {
    return make("setLogin", "set_login", {std::move(user), std::move(pass)});
}
Script scrollBy(std::int64_t dy) { return make("scrollByPixels", "scroll_by", {dy}); }
Script viewportScript() { return make("viewport", "viewport"); }
Script loginFieldScript() { return make("loginFields", "login_fields"); }
Script tableScript() { return make("tables", "tables", {slack()}, {"cut_later"}); }
Script documentTitle() { return make("documentTitle", "document_title"); }

std::string body(const Script& script) {
    // A script that starts only after the tool stopped waiting for it (the
    // page was busy) does nothing.
    std::string text = "if (Date.now() > expiry) return \"\";\n";
    for (const auto& file : script.uses) text += PageScripts::source(file) + "\n";
    text += PageScripts::source("in_slices") + "\n";
    text += PageScripts::source(script.file);
    text += "\nreturn inSlices(" + script.function + "(...JSON.parse(args)));\n";
    return text;
}

}  // namespace kv::JS
