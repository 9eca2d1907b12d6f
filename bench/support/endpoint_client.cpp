/*
 * Sends a JSON-RPC tool call as a hand-written HTTP POST over a loopback socket and returns what
 * follows the reply's headers. Both entry points build the request first, then pass it through the
 * same blocking exchange. They differ in who waits: one moves the exchange to a helper thread and
 * keeps the main loop turning, the other blocks its caller, so it needs the main loop to be
 * running elsewhere.
 */
#include "support/endpoint_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "base/task.h"

namespace kv::bench {
namespace {

// Reads until the peer closes the connection or recv fails, so a reply of several buffers is
// joined. A failed connect gives an empty string.
std::string exchange(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, std::size_t(n));
    }
    ::close(fd);
    return reply;
}

std::string request(const std::string& secret, const std::string& token, const std::string& name,
                    const Json& arguments) {
    const std::string body =
        Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}}
            .dump();
    return "POST /mcp/" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + secret +
           "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string body(const std::string& reply) {
    // For "HTTP/1.1 200 OK\r\n\r\n{}" the separator is found at 15 and the body starts at 19.
    const auto start = reply.find("\r\n\r\n");
    return start == std::string::npos ? std::string() : reply.substr(start + 4);
}

}  // namespace

std::string callTool(int port, const std::string& secret, const std::string& token, const std::string& name,
                     const Json& arguments) {
    const std::string sent = request(secret, token, name, arguments);
    std::atomic<bool> done{false};
    std::string reply;
    std::thread client([&] {
        reply = exchange(port, sent);
        done = true;
        // Posted after done is set, so the main loop has something to wake for and then finds the
        // condition true. The reply itself is read only after the join.
        postToMain([] {});
    });
    iterateMainContextUntil([&] { return done.load(); });
    client.join();
    return body(reply);
}

std::string callToolFromThread(int port, const std::string& secret, const std::string& token, const std::string& name,
                               const Json& arguments) {
    const std::string sent = request(secret, token, name, arguments);
    return body(exchange(port, sent));
}

}  // namespace kv::bench
