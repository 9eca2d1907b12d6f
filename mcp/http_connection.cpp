#include "mcp/http_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>

#include "mcp/endpoint_core.h"
#include "mcp/http_exchange.h"

namespace kv {
namespace {

// How long a closed connection keeps draining what the peer still sends, so
// that unread bytes do not turn the close into a reset that loses the answer.
constexpr guint kLingerMs = 2000;

// The read buffer of the connections' thread; reads never overlap on one thread.
char* readBuffer() {
    static thread_local std::unique_ptr<char[]> buffer(new char[HttpConnection::kReadSize]);
    return buffer.get();
}

}  // namespace

HttpConnection::HttpConnection(std::shared_ptr<EndpointCore> server, IoLoop& loop, GSocket* socket)
    : server_(std::move(server)), loop_(loop), socket_(G_SOCKET(g_object_ref(socket))) {
    g_socket_set_option(socket_, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
}

HttpConnection::~HttpConnection() {
    unwatch(readSource_);
    unwatch(writeSource_);
    unwatch(lingerTimer_);
    unwatch(deadline_);
    close();
    g_object_unref(socket_);
}

void HttpConnection::watch(GSource*& slot, GIOCondition condition, GSocketSourceFunc fn) {
    unwatch(slot);
    slot = g_socket_create_source(socket_, condition, nullptr);
    // A connection that showed the secret is served ahead of the others.
    if (authorised_) g_source_set_priority(slot, G_PRIORITY_HIGH);
    g_source_set_callback(slot, G_SOURCE_FUNC(fn), this, nullptr);
    g_source_attach(slot, loop_.context);
}

void HttpConnection::unwatch(GSource*& slot) {
    if (!slot) return;
    g_source_destroy(slot);
    g_source_unref(slot);
    slot = nullptr;
}

void HttpConnection::setDeadline(std::chrono::milliseconds after) {
    unwatch(deadline_);
    deadline_ = g_timeout_source_new(guint(after.count()));
    g_source_set_callback(deadline_, onDeadline, this, nullptr);
    g_source_attach(deadline_, loop_.context);
}

void HttpConnection::start() {
    if (closed_ || server_->stopped()) {
        cancel();
        return;
    }
    watch(readSource_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onReadable);
    setDeadline(server_->deadlines.head);
}

void HttpConnection::close() {
    if (closed_) return;
    closed_ = true;
    g_socket_close(socket_, nullptr);
    if (authorised_) --server_->provenConnections;
    server_->unproven.remove(unprovenNumber);
    server_->connectionClosed();
}

void HttpConnection::proven() {
    if (authorised_) return;
    authorised_ = true;
    ++server_->provenConnections;
    server_->unproven.remove(unprovenNumber);
}

void HttpConnection::giveUpSlot() {
    auto keep = shared_from_this();
    // A head that has arrived but was not read yet still counts.
    if (!closed_ && !authorised_ && readSource_) receive();
    if (closed_ || authorised_) {
        server_->wakeListener();
        return;
    }
    cancel();
}

void HttpConnection::cancel() {
    auto keep = shared_from_this();
    unwatch(readSource_);
    unwatch(writeSource_);
    unwatch(lingerTimer_);
    unwatch(deadline_);
    close();
    loop_.connections.erase(keep);
}

gboolean HttpConnection::onDeadline(gpointer p) {
    auto* self = static_cast<HttpConnection*>(p);
    auto keep = self->shared_from_this();
    // Closed without an answer: the request did not arrive in time.
    g_source_unref(self->deadline_);
    self->deadline_ = nullptr;
    self->cancel();
    return G_SOURCE_REMOVE;
}

gboolean HttpConnection::onReadable(GSocket*, GIOCondition, gpointer p) {
    auto* self = static_cast<HttpConnection*>(p);
    auto keep = self->shared_from_this();
    return self->receive() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool HttpConnection::receive() {
    // Before the secret is known valid the buffer never grows past its limit.
    std::size_t want = kReadSize;
    if (!authorised_) want = std::min(want, kMaxUnauthorised - reader_.size());
    GError* error = nullptr;
    gssize n = g_socket_receive_with_blocking(socket_, readBuffer(), want, FALSE, nullptr, &error);
    if (n < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        g_error_free(error);
        return true;
    }
    if (error) g_error_free(error);
    if (n > 0) {
        reader_.append(readBuffer(), std::size_t(n));
        if (authorised_ && !reader_.unusable()) setDeadline(server_->deadlines.bodyStall);
    }
    if (auto request = reader_.parse()) {
        // The connection is never read again.
        unwatch(readSource_);
        unwatch(deadline_);
        peerFinished_ = n == 0;
        if (!authorised_ && authorised(request->headers, server_->secret)) proven();
        respond(std::move(*request));
        return false;
    }
    if (!headChecked_ && reader_.headers()) {
        peerFinished_ = n == 0;
        if (!checkHead()) return false;
    }
    if (n <= 0 || (authorised_ ? reader_.size() > kMaxBuffer : reader_.size() >= kMaxUnauthorised)) {
        if (n > 0 && !reader_.headers() && authorised(reader_.headersSoFar(), server_->secret)) {
            // A head too long to read on that carries the secret: its
            // sender hears why, the rest is never read.
            unwatch(readSource_);
            unwatch(deadline_);
            proven();
            send(431, std::nullopt);
            return false;
        }
        cancel();
        return false;
    }
    return true;
}

bool HttpConnection::checkHead() {
    headChecked_ = true;
    if (authorised(*reader_.headers(), server_->secret)) proven();
    // A request line that can never be answered keeps the head's deadline.
    if (authorised_ && !reader_.unusable()) setDeadline(server_->deadlines.bodyStall);
    if (authorised_ || reader_.unusable()) return true;
    // Whatever the body holds, the answer is 401: it is sent at once and
    // the body is never read.
    unwatch(readSource_);
    unwatch(deadline_);
    send(401, std::nullopt);
    return false;
}

void HttpConnection::respond(HttpRequest request) {
    auto self = shared_from_this();
    // Small requests are cheap to check and decode here; larger bodies are
    // decoded on a worker so that this thread stays free for others.
    if (request.body.size() <= kInlineBody) {
        process(self, server_, std::move(request));
        return;
    }
    server_->runOnWorker(
        [self, server = server_, request = std::move(request)]() mutable { process(self, server, std::move(request)); });
}

void HttpConnection::process(const std::shared_ptr<HttpConnection>& self, const std::shared_ptr<EndpointCore>& server,
                             HttpRequest request) {
    Admission a = admitRequest(request, server->secret);
    if (!a.admitted()) {
        deliver(self, server, a.status, std::nullopt);
        return;
    }
    server->handle(std::move(a.message), std::move(a.token), a.vask, [self, server](std::optional<std::string> body) {
        int status = body ? 200 : 202;
        deliver(self, server, status, std::move(body));
    });
}

void HttpConnection::deliver(const std::shared_ptr<HttpConnection>& self, const std::shared_ptr<EndpointCore>& server,
                             int status, std::optional<std::string> body) {
    // The answer always goes out from the connection's own thread.
    server->runOn(
        self->loop_, [self, status, body = std::move(body)]() mutable { self->send(status, std::move(body)); },
        self->authorised_ ? G_PRIORITY_HIGH : G_PRIORITY_DEFAULT);
}

void HttpConnection::send(int status, std::optional<std::string> body) {
    if (closed_) return;
    out_ = httpResponse(status, body);
    sent_ = 0;
    if (writeSome()) watch(writeSource_, G_IO_OUT, onWritable);
}

gboolean HttpConnection::onWritable(GSocket*, GIOCondition, gpointer p) {
    auto* self = static_cast<HttpConnection*>(p);
    auto keep = self->shared_from_this();
    if (self->writeSome()) return G_SOURCE_CONTINUE;
    return G_SOURCE_REMOVE;
}

bool HttpConnection::writeSome() {
    while (sent_ < out_.size()) {
        GError* error = nullptr;
        gssize n = g_socket_send_with_blocking(socket_, out_.data() + sent_, out_.size() - sent_, FALSE, nullptr, &error);
        if (n < 0) {
            bool wait = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            if (wait) return true;
            cancel();
            return false;
        }
        sent_ += std::size_t(n);
    }
    finishSending();
    return false;
}

void HttpConnection::finishSending() {
    unwatch(writeSource_);
    out_ = std::string();
    // Mark the sending side complete, then close once the peer is done too.
    g_socket_shutdown(socket_, FALSE, TRUE, nullptr);
    if (peerFinished_) {
        cancel();
        return;
    }
    watch(readSource_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onLingerReadable);
    lingerTimer_ = g_timeout_source_new(kLingerMs);
    g_source_set_callback(lingerTimer_, onLingerTimeout, this, nullptr);
    g_source_attach(lingerTimer_, loop_.context);
}

gboolean HttpConnection::onLingerReadable(GSocket*, GIOCondition, gpointer p) {
    auto* self = static_cast<HttpConnection*>(p);
    auto keep = self->shared_from_this();
    GError* error = nullptr;
    gssize n = g_socket_receive_with_blocking(self->socket_, readBuffer(), kReadSize, FALSE, nullptr, &error);
    if (n < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        g_error_free(error);
        return G_SOURCE_CONTINUE;
    }
    if (error) g_error_free(error);
    if (n > 0) return G_SOURCE_CONTINUE;  // discarded: nothing after the first request is read
    self->cancel();
    return G_SOURCE_REMOVE;
}

gboolean HttpConnection::onLingerTimeout(gpointer p) {
    auto* self = static_cast<HttpConnection*>(p);
    auto keep = self->shared_from_this();
    self->cancel();
    return G_SOURCE_REMOVE;
}

}  // namespace kv
