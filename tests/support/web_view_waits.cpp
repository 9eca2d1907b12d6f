/*
 * Turns WebKit's asynchronous loading, script and snapshot calls into blocking ones: each starts
 * or watches the work, then spins the main loop through waitUntil until a callback sets a flag.
 * Script and snapshot results sit in state shared by caller and callback, so an answer after the
 * timeout still finds valid memory.
 */
#include "support/web_view_waits.h"

#include "support/wait.h"

#include <memory>

namespace kv::test {

bool waitForLoad(WebKitWebView* view) {
    bool finished = false;
    auto id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, bool* done) {
                                   if (e == WEBKIT_LOAD_FINISHED) *done = true;
                               }),
                               &finished);
    bool ok = waitUntil([&] { return finished; });
    // The handler writes to a flag in this frame, so it is disconnected after a timeout too.
    g_signal_handler_disconnect(view, id);
    return ok;
}

std::optional<std::string> evaluate(WebKitWebView* view, const std::string& script, const char* world) {
    // The answer may come after the wait gave up: it then lands in a box the
    // callback still owns, never in this frame.
    struct Box {
        bool done = false;
        std::optional<std::string> json;
    };
    auto box = std::make_shared<Box>();
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes over the heap-allocated shared_ptr passed as user data, so the callback's
            // share is released on return, whether or not the script succeeded.
            std::unique_ptr<std::shared_ptr<Box>> b(static_cast<std::shared_ptr<Box>*>(data));
            if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                char* json = jsc_value_to_json(v, 0);
                (*b)->json = json ? json : "undefined";
                g_free(json);
                g_object_unref(v);
            }
            (*b)->done = true;
        },
        new std::shared_ptr<Box>(box));
    // The outcome can go unchecked: after a timeout json is still empty, just as after a failed
    // script.
    waitUntil([&] { return box->done; });
    return box->json;
}

cairo_surface_t* snapshot(WebKitWebView* view) {
    struct Shot {
        cairo_surface_t* surface = nullptr;
        bool done = false;
    };
    auto shot = std::make_shared<Shot>();
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Shot>> s(static_cast<std::shared_ptr<Shot>*>(data));
            (*s)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            (*s)->done = true;
        },
        new std::shared_ptr<Shot>(shot));
    if (!waitUntil([&] { return shot->done; })) return nullptr;
    // Completes pending drawing so that the caller may read the pixels directly.
    if (shot->surface) cairo_surface_flush(shot->surface);
    return shot->surface;
}

}  // namespace kv::test
