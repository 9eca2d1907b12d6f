#include "mcp/endpoint_listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/log.h"
#include "mcp/endpoint_core.h"
#include "mcp/http_connection.h"

namespace kv {

EndpointListener::EndpointListener(EndpointCore& core, IoLoop& loop) : core_(core), loop_(loop) {}

namespace {

void dropSource(GSource*& source) {
    if (!source) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
}

}  // namespace

EndpointListener::~EndpointListener() {
    unwatch();
    dropSource(retry_);
    dropSource(graceTimer_);
    if (socket_) {
        g_socket_close(socket_, nullptr);
        g_object_unref(socket_);
    }
}

int EndpointListener::open(std::string& error) {
    GInetAddress* address = g_inet_address_new_from_string(core_.host.c_str());
    if (!address) {
        error = "Ungültige Adresse " + core_.host;
        return 0;
    }
    GError* e = nullptr;
    GSocketAddress* wanted = g_inet_socket_address_new(address, 0);
    socket_ = g_socket_new(g_inet_address_get_family(address), G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &e);
    if (socket_) {
        g_socket_set_blocking(socket_, FALSE);
        g_socket_set_listen_backlog(socket_, EndpointCore::kListenBacklog);
        if (g_socket_bind(socket_, wanted, TRUE, &e)) g_socket_listen(socket_, &e);
    }
    g_object_unref(wanted);
    g_object_unref(address);
    int port = 0;
    if (!e) {
        GSocketAddress* effective = g_socket_get_local_address(socket_, &e);
        if (effective) {
            port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
            g_object_unref(effective);
        }
    }
    if (e) {
        error = e->message;
        g_error_free(e);
        return 0;
    }
    watch();
    return port;
}

void EndpointListener::watch() {
    if (source_) return;
    source_ = g_socket_create_source(socket_, G_IO_IN, nullptr);
    g_source_set_callback(source_, G_SOURCE_FUNC(onAcceptable), this, nullptr);
    g_source_attach(source_, loop_.context);
}

void EndpointListener::unwatch() { dropSource(source_); }

gboolean EndpointListener::onAcceptable(GSocket*, GIOCondition, gpointer p) {
    static_cast<EndpointListener*>(p)->acceptWaiting();
    return G_SOURCE_CONTINUE;
}

void EndpointListener::acceptWaiting() {
    const int fd = g_socket_get_fd(socket_);
    for (;;) {
        if (core_.openConnections.load() >= core_.connectionLimit && (makeRoom() || waitForAClose())) return;
        int conn = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (conn < 0) {
            int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // The queue is empty: whatever ran out has recovered.
                failureLogged_ = false;
                return;
            }
            // A connection that failed before it was taken, or a signal.
            if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
            backOff(error);
            return;
        }
        nextRetry_ = kFirstRetry;
        GSocket* socket = g_socket_new_from_fd(conn, nullptr);
        if (!socket) {
            ::close(conn);
            continue;
        }
        ++core_.openConnections;
        IoLoop& loop = *core_.loops[core_.nextLoop++ % core_.loops.size()];
        auto connection = std::make_shared<HttpConnection>(core_.shared_from_this(), loop, socket);
        g_object_unref(socket);
        connection->unprovenNumber = core_.unproven.add(connection, loop, UnprovenConnections::Clock::now());
        core_.runOn(loop, [connection, &loop] {
            loop.connections.insert(connection);
            connection->start();
        });
    }
}

bool EndpointListener::makeRoom() {
    // Only for a connection that waits in the queue.
    if (!(g_socket_condition_check(socket_, G_IO_IN) & G_IO_IN)) return false;
    const auto now = UnprovenConnections::Clock::now();
    auto leaving = core_.unproven.takeOldest(now - UnprovenConnections::kGrace);
    if (!leaving) {
        // Look again when the oldest has had its grace time; a close may come first.
        auto oldest = core_.unproven.oldest();
        if (oldest && !graceTimer_) {
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(*oldest + UnprovenConnections::kGrace - now);
            graceTimer_ = g_timeout_source_new(guint(std::max<std::int64_t>(wait.count(), 1)));
            g_source_set_callback(graceTimer_, onGraceOver, this, nullptr);
            g_source_attach(graceTimer_, loop_.context);
        }
        return false;
    }
    // Its close (or its showing the secret after all) wakes the listener.
    unwatch();
    core_.acceptWaiting = true;
    core_.runOn(*leaving->loop, [core = core_.shared_from_this(), connection = leaving->connection] {
        if (auto c = connection.lock()) c->giveUpSlot();
        else core->wakeListener();
    });
    return true;
}

gboolean EndpointListener::onGraceOver(gpointer p) {
    auto* self = static_cast<EndpointListener*>(p);
    g_source_unref(self->graceTimer_);
    self->graceTimer_ = nullptr;
    if (self->retry_) return G_SOURCE_REMOVE;  // out of handles: the retry comes first
    self->core_.acceptWaiting = false;
    self->watch();
    return G_SOURCE_REMOVE;
}

bool EndpointListener::waitForAClose() {
    unwatch();
    core_.acceptWaiting = true;
    // A connection may have closed between the count and the flag; then it
    // did not see the flag, and the slot is taken here.
    if (core_.openConnections.load() < core_.connectionLimit && core_.acceptWaiting.exchange(false)) {
        watch();
        return false;
    }
    return true;
}

void EndpointListener::backOff(int error) {
    // Without a free handle the connection stays in the queue and the socket
    // stays readable: waiting here instead of spinning.
    if (!failureLogged_) {
        failureLogged_ = true;
        Log::write(std::string("MCP-Server kann keine Verbindung annehmen: ") + g_strerror(error));
    }
    unwatch();
    if (retry_) return;
    retry_ = g_timeout_source_new(guint(nextRetry_.count()));
    nextRetry_ = std::min(nextRetry_ * 2, kMaxRetry);
    g_source_set_callback(retry_, onRetry, this, nullptr);
    g_source_attach(retry_, loop_.context);
    // A connection of the endpoint that closes frees a handle too.
    core_.acceptWaiting = true;
}

gboolean EndpointListener::onRetry(gpointer p) {
    auto* self = static_cast<EndpointListener*>(p);
    g_source_unref(self->retry_);
    self->retry_ = nullptr;
    self->core_.acceptWaiting = false;
    self->watch();
    return G_SOURCE_REMOVE;
}

void EndpointListener::resume() {
    dropSource(retry_);
    watch();
}

}  // namespace kv
