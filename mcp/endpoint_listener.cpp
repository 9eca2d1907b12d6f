#include "mcp/endpoint_listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/log.h"
#include "mcp/endpoint_core.h"
#include "mcp/http_connection.h"
#include "mcp/http_exchange.h"
#include "mcp/http_request.h"
#include "platform/file_handles.h"

namespace kv {

EndpointListener::EndpointListener(EndpointCore& core, IoLoop& loop) : core_(core), loop_(loop) {}

namespace {

// How many connections without the secret may still be on their way out
// while new ones are taken.
constexpr int kLeavingAtOnce = 8;

// How much of a new connection's first bytes is looked at for the secret.
constexpr std::size_t kPeekSize = 16 << 10;

// Whether a connection waits in the listening socket's queue.
bool connectionWaiting(int listening) {
    pollfd p{listening, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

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
    dropSource(handleWatch_);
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
        // A connection is handed over once its first bytes are here, or
        // after kSilentWait without any: a client that connects and sends
        // its head a moment later (one of a burst whose sender falls
        // behind) shows the secret when it is taken, instead of counting
        // among those without it and being made to leave before it could.
        g_socket_set_option(socket_, IPPROTO_TCP, TCP_DEFER_ACCEPT, int(kSilentWait.count()), nullptr);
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
        if (core_.provenConnections.load() >= core_.connectionLimit && waitForAClose()) return;
        // Measured anew for every connection: the program's own work (a new
        // tab's web process, a spawn's pipes) must always find its handles.
        const auto spare = spareFileHandles();
        if (spare && *spare == 0) {
            // Those without the secret make way only for one that waits.
            if (connectionWaiting(fd) && !dropOldestUnproven(/*waitForIt=*/true)) backOff(EMFILE);
            return;
        }
        // Within the reserve a connection is still taken, since one with the
        // secret must get in while any handle is free; but of those without
        // it only one at a time, which makes way for the next that is
        // really waiting.
        if (spare && *spare <= EndpointCore::kHandleReserve && core_.unprovenOpen() > 0) {
            if (!connectionWaiting(fd)) return;
            if (dropOldestUnproven(/*waitForIt=*/true) || waitForAClose()) return;
            continue;
        }
        // Those without the secret at their limit: the oldest makes way. The
        // next is taken at once while only a few are still on their way out,
        // else once one of them has gone.
        if (const int unproven = core_.unprovenOpen(); unproven >= core_.connectionLimit) {
            const bool wait = unproven >= core_.connectionLimit + kLeavingAtOnce;
            if (wait && (dropOldestUnproven(/*waitForIt=*/true) || waitForAClose())) return;
            if (!wait) dropOldestUnproven(/*waitForIt=*/false);
        }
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
        const bool proven = showsSecret(conn);
        IoLoop& loop = *core_.loops[core_.nextLoop++ % core_.loops.size()];
        auto connection = std::make_shared<HttpConnection>(core_.shared_from_this(), loop, socket);
        g_object_unref(socket);
        if (proven) {
            connection->unprovenNumber = UnprovenConnections::kNone;
            connection->provenOnArrival();
        } else {
            connection->unprovenNumber = core_.unproven.add(connection, loop);
            watchHandles();
        }
        // One with the secret goes ahead of what those without it keep the
        // loops busy with.
        core_.runOn(
            loop,
            [connection, &loop] {
                loop.connections.insert(connection);
                connection->start();
            },
            proven ? G_PRIORITY_HIGH : G_PRIORITY_DEFAULT);
    }
}

void EndpointListener::watchHandles() {
    if (handleWatch_) return;
    handleWatch_ = g_timeout_source_new(guint(kHandleCheck.count()));
    g_source_set_callback(handleWatch_, onHandleCheck, this, nullptr);
    g_source_attach(handleWatch_, loop_.context);
}

gboolean EndpointListener::onHandleCheck(gpointer p) {
    auto* self = static_cast<EndpointListener*>(p);
    if (self->core_.unproven.size() == 0) {
        g_source_unref(self->handleWatch_);
        self->handleWatch_ = nullptr;
        return G_SOURCE_REMOVE;
    }
    // The program's own work has grown into the reserve since these
    // connections came: as many of them as it lacks make way. The newest
    // stays while a handle is left beside it: its head, perhaps with the
    // secret, may still be on its way.
    const auto spare = spareFileHandles();
    if (spare && *spare < EndpointCore::kHandleReserve) {
        const std::size_t stays = *spare > 0 ? 1 : 0;
        for (auto lacking = EndpointCore::kHandleReserve - *spare; lacking > 0 && self->core_.unproven.size() > stays;
             --lacking)
            self->dropOldestUnproven(/*waitForIt=*/false);
    }
    return G_SOURCE_CONTINUE;
}

bool EndpointListener::showsSecret(int connection) const {
    // A client with the secret sends its head right after connecting: read
    // here, it never counts among the others, however fast they come.
    static thread_local std::unique_ptr<char[]> buffer(new char[kPeekSize]);
    const ssize_t n = ::recv(connection, buffer.get(), kPeekSize, MSG_PEEK | MSG_DONTWAIT);
    if (n <= 0) return false;
    HttpRequestReader reader;
    reader.append(buffer.get(), std::size_t(n));
    const auto request = reader.parse();
    const auto* headers = request ? &request->headers : reader.headers();
    return headers && authorised(*headers, core_.secret);
}

bool EndpointListener::dropOldestUnproven(bool waitForIt) {
    auto leaving = core_.unproven.takeOldest();
    if (!leaving) return false;
    if (waitForIt) {
        // Its close (or its showing the secret after all) wakes the listener.
        unwatch();
        core_.acceptWaiting = true;
    }
    core_.runOn(*leaving->loop, [core = core_.shared_from_this(), connection = leaving->connection] {
        if (auto c = connection.lock()) c->giveUpSlot();
        else core->wakeListener();
    });
    return true;
}

bool EndpointListener::waitForAClose() {
    unwatch();
    core_.acceptWaiting = true;
    // A connection may have closed between the count and the flag; then it
    // did not see the flag, and the slot is taken here.
    const auto spare = spareFileHandles();
    const int unprovenLimit = spare && *spare <= EndpointCore::kHandleReserve ? 1 : core_.connectionLimit;
    if (core_.provenConnections.load() < core_.connectionLimit && core_.unprovenOpen() < unprovenLimit &&
        core_.acceptWaiting.exchange(false)) {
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
