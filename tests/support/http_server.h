// A small HTTP/1.1 server on 127.0.0.1 for tests: handlers per path, one
// thread per connection, every answer closes its connection.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kv::test {

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;
    std::string query;   // without "?"
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    // The header's value, or "" when it was not sent.
    std::string header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Waits this long before answering (slow pages).
    std::chrono::milliseconds delay{0};
    // Content-Length to announce instead of the body's size: a larger one
    // makes an answer that the server cuts off.
    std::optional<std::size_t> announcedLength;
};

// A socket bound to a free port of 127.0.0.1, not listening yet; its port in port.
int loopbackSocket(int& port);
// A port of 127.0.0.1 where nothing listens: a connection there is refused.
int closedPort();

class HttpServer {
public:
    // Handlers run on the server's threads, never on the main thread.
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // Listens at a free port at once, on 127.0.0.1 or another loopback address.
    explicit HttpServer(std::string address = "127.0.0.1");
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Answers requests for exactly this path (query ignored); other paths get
    // 404 unless handleOthers answers them.
    void handle(const std::string& path, Handler handler);
    void serve(const std::string& path, std::string body, std::string contentType = "text/html; charset=utf-8");
    // Answers every request that no handler of its path answers; also those
    // that reach the server as a proxy, whose target is the whole address.
    void handleOthers(Handler handler);
    // Answers every such request with a page whose title is its request
    // target exactly as it arrived.
    void echoTargets();

    int port() const { return port_; }
    // "http://<address>:<port>" followed by the path.
    std::string url(std::string_view path = "/") const;

    // Requests received so far, in arrival order.
    std::vector<HttpRequest> requests() const;
    int count(std::string_view path) const;

    void stop();

private:
    void acceptLoop();
    void serveConnection(int fd);

    std::string address_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    Handler others_;
    std::vector<HttpRequest> requests_;
    std::set<int> openFds_;
    std::vector<std::thread> workers_;
};

}  // namespace kv::test
