#include "platform/notifier.h"

#include <glib.h>
#include <libnotify/notify.h>

#include <mutex>
#include <thread>

namespace kv {
namespace {

struct Post {
    std::string title;
    std::string body;
};

// The notification thread's context; libnotify is used on that thread only.
GMainContext* notificationContext() {
    static GMainContext* context = [] {
        GMainContext* ctx = g_main_context_new();
        std::thread([ctx] {
            g_main_context_push_thread_default(ctx);
            notify_init("Kalvorine");
            GMainLoop* loop = g_main_loop_new(ctx, FALSE);
            g_main_loop_run(loop);  // for the life of the process
        }).detach();
        return ctx;
    }();
    return context;
}

gboolean show(gpointer data) {
    auto* post = static_cast<Post*>(data);
    NotifyNotification* n = notify_notification_new(post->title.c_str(), post->body.c_str(), nullptr);
    GError* error = nullptr;
    if (!notify_notification_show(n, &error) && error) g_error_free(error);
    g_object_unref(n);
    return G_SOURCE_REMOVE;
}

void release(gpointer data) { delete static_cast<Post*>(data); }

}  // namespace

void Notifier::post(std::string title, std::string body) {
    g_main_context_invoke_full(notificationContext(), G_PRIORITY_DEFAULT, show,
                               new Post{std::move(title), std::move(body)}, release);
}

}  // namespace kv
