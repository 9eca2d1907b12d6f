/*
 * Shows a file in the desktop's file manager over the session bus and falls back to opening its
 * folder. The path first becomes a URI; an empty URI stands for a failed conversion and skips the
 * bus call. The D-Bus reply arrives in a callback that resolves the awaited call with true or
 * false.
 */
#include "ui/sheets/file_reveal.h"

#include <gio/gio.h>

#include <functional>

namespace kv::FileReveal {
namespace {

constexpr int callTimeoutMs = 5000;

std::string uriOf(const std::filesystem::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

// The ShowItems call; resolves true when the file manager answered without error.
CallbackAwaiter<bool> showItems(std::string uri) {
    return awaitCallback<bool>([uri = std::move(uri)](std::function<void(bool)> resolve) {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus) return resolve(false);
        const char* uris[] = {uri.c_str(), nullptr};
        // The reply comes after this lambda has returned, so the resolver moves to the heap; the
        // reply callback takes it back in a unique_ptr and frees it.
        auto* done = new std::function<void(bool)>(std::move(resolve));
        g_dbus_connection_call(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                if (reply) g_variant_unref(reply);
                (*done)(reply != nullptr);
            },
            done);
        g_object_unref(bus);
    });
}

}  // namespace

bool openFolder(const std::filesystem::path& folder) {
    const std::string uri = uriOf(folder);
    return !uri.empty() && g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
}

// file is taken by value so that it still exists after the wait, when the fallback needs its
// parent folder.
Task<bool> reveal(std::filesystem::path file) {
    const std::string uri = uriOf(file);
    if (!uri.empty() && co_await showItems(uri)) co_return true;
    co_return openFolder(file.parent_path());
}

}  // namespace kv::FileReveal
