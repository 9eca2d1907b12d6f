#include "tools/script_runner.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "core/tab.h"
#include "core/typed_passwords.h"
#include "core/web_config.h"
#include "mcp/tool_results.h"
#include "tools/page_deadline.h"

namespace kv::Tools {
namespace {

constexpr std::size_t shownOfAnswer = 200;  // characters of an unexpected answer

// Answers up to this size are read as JSON at once, larger ones aside.
constexpr std::size_t parseAsideFrom = 64 * 1024;

struct Answer {
    JSCValue* value = nullptr;  // owned
    std::optional<std::string> error;
    ~Answer() {
        if (value) g_object_unref(value);
    }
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

// A text as the engine hands it over, NULs and all (the script made it
// well-formed: a lone surrogate would end it).
std::string bytesOf(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    std::string out(data ? data : "", data ? size : 0);
    if (bytes) g_bytes_unref(bytes);
    return out;
}

// The slices of a long text answer (inSlices), or nothing for another value.
std::optional<std::vector<JSCValue*>> slicesOf(JSCValue* value) {
    if (!jsc_value_is_array(value)) return std::nullopt;
    JSCValue* count = jsc_value_object_get_property(value, "length");
    const std::int32_t n = jsc_value_is_number(count) ? jsc_value_to_int32(count) : 0;
    g_object_unref(count);
    std::vector<JSCValue*> slices;
    for (std::int32_t i = 0; i < n; ++i) {
        JSCValue* slice = jsc_value_object_get_property_at_index(value, guint(i));
        slices.push_back(slice);
        if (!jsc_value_is_string(slice)) {
            for (JSCValue* s : slices) g_object_unref(s);
            return std::nullopt;
        }
    }
    return slices;
}

// The answer as text. A long one is read slice by slice, and the main loop
// runs between two slices: the window draws on.
Task<std::string> textOf(std::shared_ptr<Answer> answer) {
    JSCValue* value = answer->value;
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) co_return std::string();
    if (jsc_value_is_string(value)) co_return bytesOf(value);
    if (auto slices = slicesOf(value)) {
        std::string text;
        for (std::size_t i = 0; i < slices->size(); ++i) {
            if (i > 0) co_await yieldToMain();
            text += bytesOf((*slices)[i]);
        }
        for (JSCValue* s : *slices) g_object_unref(s);
        co_return text;
    }
    g_autofree char* s = jsc_value_to_string(value);
    co_return std::string(s ? s : "");
}

void finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) {
        pending->answer->value = value;
    } else {
        pending->answer->error = error ? error->message : "unbekannt";
        if (error) g_error_free(error);
    }
    pending->arrived();
}

// The text read as a JSON object; nothing for anything else.
std::optional<Json> objectIn(const std::string& text) {
    auto parsed = parseJson(withPairedSurrogates(text));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(*parsed);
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
    auto answer = std::make_shared<Answer>();
    // In the program's own script world: the page can neither see the
    // arguments nor change what the script calls.
    co_await awaitPage(tab, view, [&](GCancellable* cancellable, std::function<void()> arrived) {
        GVariantDict dict;
        g_variant_dict_init(&dict, nullptr);
        g_variant_dict_insert(&dict, "args", "s", args.c_str());
        // Counted from now: the wait may have loaded the page first.
        g_variant_dict_insert(&dict, "expiry", "d", double(scriptExpiry()));
        webkit_web_view_call_async_javascript_function(view, body.c_str(), gssize(body.size()),
                                                       g_variant_dict_end(&dict), WebConfig::scriptWorld, nullptr,
                                                       cancellable, finished, new Pending{answer, std::move(arrived)});
    });
    if (answer->error) throw ToolError("JavaScript-Fehler: " + *answer->error);
    co_return co_await textOf(answer);
}

Task<Json> json(std::shared_ptr<BrowserTab> tab, JS::Script script) {
    auto text = std::make_shared<const std::string>(co_await js(std::move(tab), std::move(script)));
    std::optional<Json> parsed;
    if (text->size() < parseAsideFrom) {
        parsed = objectIn(*text);
    } else {
        // A long answer is read aside: the window draws on meanwhile.
        std::function<std::optional<Json>()> work = [text] { return objectIn(*text); };
        parsed = co_await aside(std::move(work));
    }
    // Redacted before the cut, so that no piece of a typed password stays.
    if (!parsed) {
        throw ToolError("Seite antwortet unerwartet: " + TypedPasswords::redactedPrefix(*text, shownOfAnswer));
    }
    co_return std::move(*parsed);
}

}  // namespace kv::Tools
