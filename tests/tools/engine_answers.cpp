/*
 * Measures how much script answers weigh as they leave the engine. The replacement function at the
 * end forwards each call to the real one and, while bytesHandedOver runs its work, adds the size
 * of the value or error message to a shared counter. Outside that span it only forwards.
 */
#include "engine_answers.h"

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace kv::test {
namespace {

bool counting = false;  // main thread, as the engine's answers
std::size_t counted = 0;

std::size_t sizeOf(JSCValue* value) {
    if (jsc_value_is_string(value)) {
        // Taken as bytes with a length, since strlen would stop at a NUL inside the text.
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        const std::size_t size = bytes ? g_bytes_get_size(bytes) : 0;
        if (bytes) g_bytes_unref(bytes);
        return size;
    }
    g_autofree char* text = (jsc_value_is_array(value) || jsc_value_is_object(value)) && !jsc_value_is_function(value)
                                ? jsc_value_to_json(value, 0)
                                : nullptr;
    if (!text) text = jsc_value_to_string(value);
    return text ? std::strlen(text) : 0;
}

}  // namespace

std::size_t bytesHandedOver(const std::function<void()>& work) {
    counted = 0;
    counting = true;
    work();
    counting = false;
    return counted;
}

}  // namespace kv::test

// Stands in for the engine's own function in this test program (the
// program's libraries call it by name) and counts what it hands over.
extern "C" JSCValue* webkit_web_view_call_async_javascript_function_finish(WebKitWebView* view, GAsyncResult* result,
                                                                          GError** error) {
    using Finish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);
    // RTLD_NEXT looks past this definition to the next one, the engine's; a plain call by name
    // would recurse.
    static const auto engine =
        reinterpret_cast<Finish>(dlsym(RTLD_NEXT, "webkit_web_view_call_async_javascript_function_finish"));
    GError* own = nullptr;
    // A caller may pass no error pointer; own then catches the error so that its message can still
    // be counted.
    JSCValue* value = engine(view, result, error ? error : &own);
    if (kv::test::counting) {
        const GError* failure = error ? *error : own;
        kv::test::counted += value                          ? kv::test::sizeOf(value)
                             : failure && failure->message ? std::strlen(failure->message)
                                                           : 0;
    }
    if (own) g_error_free(own);
    return value;
}
