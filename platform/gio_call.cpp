#include "platform/gio_call.h"

namespace kv {

Deadline::Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    auto ms = limit.count() < 0 ? 0 : limit.count();
    timer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(ms),
        [](gpointer data) -> gboolean {
            g_cancellable_cancel(G_CANCELLABLE(data));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(cancellable_), g_object_unref);
}

Deadline::~Deadline() {
    // The timer may have fired already; then its source is gone.
    if (!g_cancellable_is_cancelled(cancellable_)) g_source_remove(timer_);
    g_object_unref(cancellable_);
}

}  // namespace kv
