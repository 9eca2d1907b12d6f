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

// A server with "body-markup" reads the body as markup: plain text must be
// escaped there, or "&" and "<" from a page would be dropped or misread.
bool serverReadsMarkup() {
    GList* caps = notify_get_server_caps();
    bool markup = g_list_find_custom(caps, "body-markup", GCompareFunc(g_strcmp0)) != nullptr;
    g_list_free_full(caps, g_free);
    return markup;
}

gboolean show(gpointer data) {
    auto* post = static_cast<Post*>(data);
    std::string body = post->body;
    if (serverReadsMarkup()) {
        gchar* escaped = g_markup_escape_text(body.c_str(), gssize(body.size()));
        body = escaped;
        g_free(escaped);
    }
    NotifyNotification* n = notify_notification_new(post->title.c_str(), body.c_str(), nullptr);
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
