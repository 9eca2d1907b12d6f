/*
 * Fetches an icon as a chain of callbacks on the main loop: start() checks the address and sends
 * the request, onSent() checks the answer, onRead() collects the body piece by piece, and decode()
 * turns it into a picture. One Fetch object carries the state through the chain and owns itself;
 * it ends in finish(), which deletes it and calls done. The timer only cancels: the pending step
 * then fails and finishes the fetch.
 */
#include "core/favicon_fetch.h"

#include <libsoup/soup.h>

#include <algorithm>

#include "base/url.h"
#include "core/web_config.h"

namespace kv {
namespace {

SoupSession* session() {
    // A plain session has no cookie jar and no cache; only a time-out is added.
    static SoupSession* s = [] {
        auto* session = soup_session_new();
        soup_session_set_timeout(session, FaviconFetch::timeoutSeconds);
        soup_session_set_user_agent(session, WebConfig::userAgent().c_str());
        return session;
    }();
    return s;
}

struct Fetch {
    std::function<void(Favicon)> done;
    GCancellable* cancellable = g_cancellable_new();
    guint timer = 0;
    GInputStream* stream = nullptr;
    GByteArray* data = g_byte_array_new();

    ~Fetch() {
        // The timer holds a bare pointer to this object, so it must not outlive it.
        if (timer) g_source_remove(timer);
        if (stream) g_object_unref(stream);
        g_object_unref(cancellable);
        g_byte_array_unref(data);
    }

    void finish(Favicon icon) {
        // The callback is moved out first because deleting the object takes its members along.
        // Callers must return at once and not touch the object again.
        auto callback = std::move(done);
        delete this;
        callback(std::move(icon));
    }

    // A small file can declare a huge image. A drawing is rendered to fit
    // maxSide; a larger picture is refused before its pixels are allocated
    // (a size of 0 × 0 tells the loader to stop).
    static void limitSize(GdkPixbufLoader* loader, int width, int height, gpointer) {
        const int most = FaviconFetch::maxSide;
        if (width <= most && height <= most) return;
        GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
        if (!format || !gdk_pixbuf_format_is_scalable(format) || width <= 0 || height <= 0) {
            gdk_pixbuf_loader_set_size(loader, 0, 0);
            return;
        }
        // A drawing of 4096 × 2048 gets scale 0.25 and becomes 1024 × 512; the max keeps a very
        // thin one at least 1 pixel wide.
        const double scale = double(most) / std::max(width, height);
        gdk_pixbuf_loader_set_size(loader, std::max(1, int(width * scale)), std::max(1, int(height * scale)));
    }

    void decode() {
        auto* loader = gdk_pixbuf_loader_new();
        g_signal_connect(loader, "size-prepared", G_CALLBACK(limitSize), nullptr);
        bool ok = gdk_pixbuf_loader_write(loader, data->data, data->len, nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
        // The loader has to be closed before its last reference is dropped, also after a failed
        // write.
        if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
        GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        // The pixbuf belongs to the loader, so it gets a reference of its own before the loader
        // goes.
        Favicon icon = pixbuf ? Favicon(GDK_PIXBUF(g_object_ref(pixbuf))) : Favicon();
        g_object_unref(loader);
        finish(std::move(icon));
    }

    void readMore() {
        g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, cancellable, onRead, this);
    }

    static void onRead(GObject* source, GAsyncResult* result, gpointer self) {
        auto* f = static_cast<Fetch*>(self);
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
        if (!bytes) return f->finish({});
        gsize size = 0;
        auto* chunk = static_cast<const guint8*>(g_bytes_get_data(bytes, &size));
        // An empty piece without an error is the end of the body.
        if (size == 0) {
            g_bytes_unref(bytes);
            return f->decode();
        }
        // Checked before appending, and needed although onSent() looks at the declared length:
        // that can be absent or too small.
        if (f->data->len + size > FaviconFetch::maxBytes) {
            g_bytes_unref(bytes);
            return f->finish({});
        }
        g_byte_array_append(f->data, chunk, guint(size));
        g_bytes_unref(bytes);
        f->readMore();
    }

    static void onSent(GObject* source, GAsyncResult* result, gpointer self) {
        auto* f = static_cast<Fetch*>(self);
        auto* message = soup_session_get_async_result_message(SOUP_SESSION(source), result);
        f->stream = soup_session_send_finish(SOUP_SESSION(source), result, nullptr);
        if (!f->stream || !message) return f->finish({});
        auto status = soup_message_get_status(message);
        if (status < 200 || status >= 300) return f->finish({});
        auto length = soup_message_headers_get_content_length(soup_message_get_response_headers(message));
        if (length > goffset(FaviconFetch::maxBytes)) return f->finish({});
        f->readMore();
    }
};

}  // namespace

void FaviconFetch::start(const std::string& url, std::function<void(Favicon)> done) {
    auto scheme = urlScheme(url);
    SoupMessage* message = (scheme == "http" || scheme == "https") ? soup_message_new("GET", url.c_str()) : nullptr;
    if (!message) {
        // Here done runs before start() returns, also for an address that libsoup cannot parse.
        done({});
        return;
    }
    // The session follows redirects only to http and https addresses.
    soup_message_disable_feature(message, SOUP_TYPE_COOKIE_JAR);
    soup_message_disable_feature(message, SOUP_TYPE_CACHE);
    auto* f = new Fetch{std::move(done)};
    // The session's time-out limits single socket operations; this timer limits the whole fetch,
    // however slowly the bytes come in.
    f->timer = g_timeout_add_seconds(timeoutSeconds, [](gpointer self) -> gboolean {
        auto* fetch = static_cast<Fetch*>(self);
        // G_SOURCE_REMOVE ends the source, so the destructor must not remove it again.
        fetch->timer = 0;
        g_cancellable_cancel(fetch->cancellable);
        return G_SOURCE_REMOVE;
    }, f);
    soup_session_send_async(session(), message, G_PRIORITY_DEFAULT, f->cancellable, Fetch::onSent, f);
    g_object_unref(message);
}

}  // namespace kv
