// One accepted TCP connection of the MCP endpoint: reads one request, answers
// it once and closes. Lives on the thread of the loop it was given to.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mcp/http_request.h"

namespace kv {

struct EndpointCore;
struct IoLoop;

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    // Takes a reference to the socket; it counts as open until closed here.
    HttpConnection(std::shared_ptr<EndpointCore> server, IoLoop& loop, GSocket* socket);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    void start();
    // Closes the socket and leaves the server's list of connections.
    void cancel();
    // Asked by the listener, which has a connection waiting and no free slot:
    // closes unless what has arrived shows the secret. Either way the
    // listener is woken.
    void giveUpSlot();

    // Its place among the connections that have not shown the secret; set by
    // the listener before the connection starts.
    std::uint64_t unprovenNumber = 0;
    // What arrived with it already showed the secret; from the listener,
    // before the connection starts.
    void provenOnArrival() { proven(); }

    // One read asks for at most this much.
    static constexpr std::size_t kReadSize = 1 << 20;
    // A buffer above this size without a complete request is dropped.
    static constexpr std::size_t kMaxBuffer = 8u << 20;
    // Until a complete head carries the right secret, less than this is
    // buffered: a head must fit into it, blank line included. A longer one
    // whose lines so far carry the secret is answered 431.
    static constexpr std::size_t kMaxUnauthorised = 64u << 10;
    // Bodies up to this size are handled on the connection's own thread.
    static constexpr std::size_t kInlineBody = 64u << 10;

private:
    static gboolean onReadable(GSocket*, GIOCondition, gpointer self);
    static gboolean onWritable(GSocket*, GIOCondition, gpointer self);
    static gboolean onLingerReadable(GSocket*, GIOCondition, gpointer self);
    static gboolean onLingerTimeout(gpointer self);
    static gboolean onDeadline(gpointer self);

    bool receive();  // false when reading is over
    // The head is complete but the request is not: true to read on.
    bool checkHead();
    void proven();
    void respond(HttpRequest request);
    static void process(const std::shared_ptr<HttpConnection>& self, const std::shared_ptr<EndpointCore>& server,
                        HttpRequest request);
    static void deliver(const std::shared_ptr<HttpConnection>& self, const std::shared_ptr<EndpointCore>& server,
                        int status, std::optional<std::string> body);
    void send(int status, std::optional<std::string> body);
    bool writeSome();  // false when writing is over
    void finishSending();
    void watch(GSource*& slot, GIOCondition condition, GSocketSourceFunc fn);
    void unwatch(GSource*& slot);
    void setDeadline(std::chrono::milliseconds after);
    void close();

    std::shared_ptr<EndpointCore> server_;
    IoLoop& loop_;
    GSocket* socket_;
    bool closed_ = false;
    HttpRequestReader reader_;
    bool headChecked_ = false;
    bool authorised_ = false;  // a complete head carried the right secret
    bool peerFinished_ = false;
    std::string out_;
    std::size_t sent_ = 0;
    GSource* readSource_ = nullptr;
    GSource* writeSource_ = nullptr;
    GSource* lingerTimer_ = nullptr;
    GSource* deadline_ = nullptr;
};

}  // namespace kv
