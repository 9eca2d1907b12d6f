#include "tools/extraction_tools.h"

#include <optional>
#include <stdexcept>

#include "base/text.h"
#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/js.h"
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

using Resolve = std::function<void(Outcome)>;

std::string owned(char* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// The value as the helper reads it: objects and arrays as indented JSON,
// strings as they are, everything else as the page would print it.
std::string describe(JSCValue* value) {
    if (jsc_value_is_undefined(value)) return "undefined";
    if ((jsc_value_is_array(value) || jsc_value_is_object(value)) && !jsc_value_is_function(value)) {
        // A value JSON cannot write (a cycle, for one) is described instead.
        std::string json = owned(jsc_value_to_json(value, 2));
        if (!json.empty() && (json.front() == '{' || json.front() == '[')) return json;
    }
    return owned(jsc_value_to_string(value));
}

void finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Resolve> resolve(static_cast<Resolve*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        Outcome failed{{}, std::string(error ? error->message : "unbekannt")};
        if (error) g_error_free(error);
        (*resolve)(std::move(failed));
        return;
    }
    Outcome outcome{describe(value), std::nullopt};
    g_object_unref(value);
    (*resolve)(std::move(outcome));
}

}  // namespace

Task<Json> getLinks(Call call, std::shared_ptr<BrowserTab> tab) {
    co_return txt(co_await js(std::move(tab), JS::links(stringArg(call.args, "filter").value_or(""))));
}

Task<Json> getTables(Call, std::shared_ptr<BrowserTab> tab) {
    co_return txt(co_await js(std::move(tab), JS::tableScript()));
}

Task<Json> runJs(Call call, std::shared_ptr<BrowserTab> tab) {
    WebKitWebView* view = web(*tab);
    const std::string code = stringArg(call.args, "code").value_or("");
    Outcome outcome = co_await awaitCallback<Outcome>([&](Resolve resolve) {
        webkit_web_view_call_async_javascript_function(view, code.c_str(), gssize(code.size()), nullptr, nullptr,
                                                       nullptr, nullptr, finished, new Resolve(std::move(resolve)));
    });
    // The dispatcher reports this as "Fehler: " and the page's message.
    if (outcome.error) throw std::runtime_error(*outcome.error);
    co_return txt(graphemePrefix(validUtf8(outcome.text), longestResult));
}

}  // namespace kv::Tools
