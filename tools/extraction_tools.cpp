#include "tools/extraction_tools.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "base/text.h"
#include "core/page_clock.h"
#include "core/tab.h"
#include "core/typed_passwords.h"
#include "mcp/tool_results.h"
#include "tools/js.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/script_runner.h"
#include "tools/tool_args.h"

namespace kv::Tools {
namespace {

constexpr std::size_t longestResult = 20000;

struct Outcome {
    std::string text;
    std::optional<std::string> error;
};

struct Pending {
    std::shared_ptr<Outcome> outcome;
    std::function<void()> arrived;
};

std::string owned(char* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// The value as the helper reads it: objects and arrays as indented JSON,
// strings as they are (read as JSON, so that a NUL or a lone surrogate does
// not cut them short), everything else as the page would print it.
std::string describe(JSCValue* value) {
    if (jsc_value_is_undefined(value)) return "undefined";
    if (jsc_value_is_string(value)) return readJsonText(owned(jsc_value_to_json(value, 0)));
    if ((jsc_value_is_array(value) || jsc_value_is_object(value)) && !jsc_value_is_function(value)) {
        // A value JSON cannot write (a cycle, for one) is described instead.
        std::string json = owned(jsc_value_to_json(value, 2));
        if (!json.empty() && (json.front() == '{' || json.front() == '[')) return json;
    }
    return owned(jsc_value_to_string(value));
}

void finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) {
        pending->outcome->text = describe(value);
        g_object_unref(value);
    } else {
        pending->outcome->error = error ? error->message : "unbekannt";
        if (error) g_error_free(error);
    }
    pending->arrived();
}

// The most characters of a value or an error the page hands over: what
// is answered, and more beyond it than any typed password takes (so that one
// reaching over the cut is seen whole). The same for any typed password
// that is not absurdly long, so the number tells the page nothing of them.
std::size_t handedOver() { return longestResult + std::max<std::size_t>(TypedPasswords::cutSlack(), 64 * 1024); }

// The helper's code as the body of an async function in the page's world.
// It runs only while the tool still waits for it, by the clock the page
// cannot change (a page without it cannot hold the code back either; a run
// held back ends with an error, never as a value), and a value the engine
// cannot hand over (a BigInt, a symbol, a function) comes back as the page
// prints it. A long text, an object whose JSON is long, and a long error
// come cut in the page to their first characters (as the program counts
// them): the window draws on while the program takes in only that much.
// The wrapper declares no name the code could see.
std::string wrapped(const std::string& code) {
    const std::string clock = std::string("window.") + PageClock::globalName;
    return "if (typeof " + clock + " === \"function\" && " + clock + "() > " + std::to_string(scriptExpiry()) +
           ") throw \"Frist abgelaufen\";\n"
           "return await (async (cut, keep, run) => {\n"
           "  let v;\n"
           "  try {\n"
           "    v = await run;\n"
           "  } catch (e) {\n"
           "    let text = null;\n"
           "    try { text = String(e); } catch (f) {}\n"
           "    throw typeof text === \"string\" && text.length > keep ? cut(text, keep) : e;\n"
           "  }\n"
           "  if (typeof v === \"bigint\" || typeof v === \"symbol\" || typeof v === \"function\") v = String(v);\n"
           "  if (typeof v === \"string\") return cut(v, keep);\n"
           "  if (v !== null && typeof v === \"object\") {\n"
           "    let json = null;\n"
           "    try { json = JSON.stringify(v, null, 2); } catch (e) {}\n"
           "    if (typeof json === \"string\" && json.length > keep && (json[0] === \"{\" || json[0] === \"[\"))\n"
           "      return cut(json, keep);\n"
           "  }\n"
           "  return v;\n"
           "})((s, keep) => {\n"
           "  if (s.length <= keep) return s;\n"
           "  let end = keep * 16, n = 0;\n"
           "  try {\n"
           "    for (const part of new Intl.Segmenter().segment(s)) if (n++ === keep) { end = part.index; break; }\n"
           "    if (n <= keep) end = s.length;\n"
           "  } catch (e) {}\n"
           "  return s.slice(0, end);\n"
           "}, " + std::to_string(handedOver()) + ", (async () => {\n" + code + "\n})());";
}

// Results and errors alike are cut to the first 20,000 characters, once a
// typed password in them is covered (one that reaches over the cut too).
std::string shortened(const std::string& text) {
    return TypedPasswords::redactedPrefix(text, longestResult);
}

}  // namespace

Task<Json> getLinks(Call call, std::shared_ptr<BrowserTab> tab) {
    co_return txt(co_await js(std::move(tab), JS::links(stringArg(call.args, "filter").value_or(""))));
}

Task<Json> getTables(Call, std::shared_ptr<BrowserTab> tab) {
    co_return txt(co_await js(std::move(tab), JS::tableScript()));
}

Task<Json> runJs(Call call, std::shared_ptr<BrowserTab> tab) {
    WebKitWebView* view = liveView(*tab);
    std::string code;
    auto outcome = std::make_shared<Outcome>();
    co_await awaitPage(tab, view, [&](GCancellable* cancellable, std::function<void()> arrived) {
        // Its expiry counted from now: the wait may have loaded the page first.
        code = wrapped(stringArg(call.args, "code").value_or(""));
        webkit_web_view_call_async_javascript_function(view, code.c_str(), gssize(code.size()), nullptr, nullptr,
                                                       nullptr, cancellable, finished,
                                                       new Pending{outcome, std::move(arrived)});
    });
    // The dispatcher reports this as "Fehler: " and the page's message.
    if (outcome->error) throw std::runtime_error(shortened(*outcome->error));
    co_return txt(shortened(outcome->text));
}

}  // namespace kv::Tools
