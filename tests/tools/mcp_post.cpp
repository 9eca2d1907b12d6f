/*
 * Sends one tools/call over a plain loopback socket and returns its result object. The exchange
 * runs on a second thread, because the calling thread has to keep iterating the main context for
 * the tool to run. That thread stores the reply, sets the flag and posts an empty task, so that a
 * waiting loop wakes up and sees the flag. The reply is read only after the join.
 */
#include "mcp_post.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "base/task.h"

namespace kv::test {
namespace {

std::string exchange(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        throw std::runtime_error("no connection");
    }
    for (std::size_t sent = 0; sent < request.size();) {
        // A send may take only part of the request, so the loop goes on from there. MSG_NOSIGNAL
        // turns a closed connection into an error instead of a signal that ends the process.
        auto n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += std::size_t(n);
    }
    std::string reply;
    char buf[65536];
    // Reads until the server closes the connection; Content-Length is not looked at.
    for (;;) {
        auto n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, std::size_t(n));
    }
    close(fd);
    return reply;
}

}  // namespace

Json postToolCall(int port, const std::string& secret, const std::string& path, const std::string& name,
                  const Json& arguments) {
    const std::string body =
        Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}}
            .dump();
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + secret +
                                "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    std::atomic<bool> done{false};
    std::string reply;
    std::thread client([&] {
        reply = exchange(port, request);
        done = true;
        postToMain([] {});
    });
    iterateMainContextUntil([&] { return done.load(); });
    client.join();
    auto start = reply.find("\r\n\r\n");
    if (start == std::string::npos) throw std::runtime_error("no HTTP answer: " + reply);
    return Json::parse(reply.substr(start + 4)).at("result");
}

}  // namespace kv::test
