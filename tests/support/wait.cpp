/*
 * Blocks a test while GLib's default main context keeps dispatching, until a condition or a
 * one-shot timer ends the wait.
 */
#include "support/wait.h"

#include <glib.h>

namespace kv::test {

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    bool expired = false;
    guint timer = g_timeout_add(guint(timeout.count()), [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &expired);
    while (!pred() && !expired) g_main_context_iteration(nullptr, TRUE);
    // An expired timer has removed itself; GLib warns about removing it twice.
    if (!expired) g_source_remove(timer);
    return pred();
}

void pump(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
}

}  // namespace kv::test
