#include "tools/script_runner.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "core/tab.h"
#include "core/typed_passwords.h"
#include "core/web_config.h"
#include "mcp/tool_results.h"
#include "tools/page_deadline.h"

namespace kv::Tools {
namespace {

constexpr std::size_t shownOfAnswer = 200;  // characters of an unexpected answer

struct Answer {
    std::string text;
    std::optional<std::string> error;
};

struct Pending {
    std::shared_ptr<Answer> answer;
    std::function<void()> arrived;
};

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The code unit of an escape "\\uXXXX" at pos, if there is one.
std::optional<unsigned> escapedUnit(std::string_view text, std::size_t pos) {
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
    for (std::size_t i = pos + 2; i < pos + 6; ++i)
        if (!isHex(text[i])) return std::nullopt;
    return unsigned(std::stoul(std::string(text.substr(pos + 2, 4)), nullptr, 16));
}

// Scripts cut texts by code units and may split a surrogate pair, which the
// page's JSON writer then escapes alone; the parser refuses such an escape,
// so it becomes U+FFFD instead of failing the whole answer.
std::string withPairedSurrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (text[pos] != '\\' || pos + 1 >= text.size()) {
            out += text[pos++];
            continue;
        }
        auto unit = escapedUnit(text, pos);
        if (!unit || *unit < 0xD800 || *unit > 0xDFFF) {
            out.append(text.substr(pos, 2));  // any other escape, kept whole
            pos += 2;
            continue;
        }
        auto next = escapedUnit(text, pos + 6);
        if (*unit < 0xDC00 && next && *next >= 0xDC00 && *next <= 0xDFFF) {
            out.append(text.substr(pos, 12));
            pos += 12;
        } else {
            out += "\\ufffd";
            pos += 6;
        }
    }
    return out;
}

// A text answer is read as JSON, so that a NUL or a lone surrogate in it
// cannot cut it short: the page escapes both, and a lone surrogate then
// becomes U+FFFD.
std::string textOf(JSCValue* value) {
    if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) return {};
    if (jsc_value_is_string(value)) {
        g_autofree char* json = jsc_value_to_json(value, 0);
        if (auto parsed = parseJson(withPairedSurrogates(json ? json : "")); parsed && parsed->is_string())
            return parsed->get<std::string>();
    }
    g_autofree char* s = jsc_value_to_string(value);
    return s ? s : "";
}

void finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) {
        pending->answer->text = textOf(value);
        g_object_unref(value);
    } else {
        pending->answer->error = error ? error->message : "unbekannt";
        if (error) g_error_free(error);
    }
    pending->arrived();
}

}  // namespace

std::string readJsonText(std::string_view json) {
    auto parsed = parseJson(withPairedSurrogates(json));
    return parsed && parsed->is_string() ? parsed->get<std::string>() : std::string();
}

Task<std::string> js(std::shared_ptr<BrowserTab> tab, JS::Script script) {
    WebKitWebView* view = liveView(*tab);
    const std::string body = JS::body(script);
    const std::string args = dumpJson(script.args);
    const auto expiry = double(scriptExpiry());
    auto answer = std::make_shared<Answer>();
    // In the program's own script world: the page can neither see the
    // arguments nor change what the script calls.
    co_await awaitPage(tab, view, [&](GCancellable* cancellable, std::function<void()> arrived) {
        GVariantDict dict;
        g_variant_dict_init(&dict, nullptr);
        g_variant_dict_insert(&dict, "args", "s", args.c_str());
        g_variant_dict_insert(&dict, "expiry", "d", expiry);
        webkit_web_view_call_async_javascript_function(view, body.c_str(), gssize(body.size()),
                                                       g_variant_dict_end(&dict), WebConfig::scriptWorld, nullptr,
                                                       cancellable, finished, new Pending{answer, std::move(arrived)});
    }, OnNewPage::endWithoutAnswer);
    if (answer->error) throw ToolError("JavaScript-Fehler: " + *answer->error);
    co_return std::move(answer->text);
}

Task<Json> json(std::shared_ptr<BrowserTab> tab, JS::Script script) {
    std::string text = co_await js(std::move(tab), std::move(script));
    auto parsed = parseJson(withPairedSurrogates(text));
    // Redacted before the cut, so that no piece of a typed password stays.
    if (!parsed || !parsed->is_object()) {
        const std::string reach = graphemePrefix(text, shownOfAnswer + TypedPasswords::cutSlack());
        throw ToolError("Seite antwortet unerwartet: " + graphemePrefix(TypedPasswords::redact(reach), shownOfAnswer));
    }
    co_return std::move(*parsed);
}

}  // namespace kv::Tools
