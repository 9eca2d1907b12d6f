/*
 * Opens one blocking TCP connection to the loopback address and gives tests the raw bytes in both
 * directions. The waiting methods poll before they read, so a silent server cannot hold them past
 * their limit. reset_ is set by readUntilClosed alone.
 */
#include "support/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kv::test {

RawClient::RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        // From here on -1 stands for "not connected", which connected(), localPort() and the
        // destructor go by.
        fd_ = -1;
        return;
    }
    // Without Nagle's delay, small pieces sent one after another go out at once.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int RawClient::localPort() const {
    sockaddr_in addr{};
    socklen_t size = sizeof addr;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return 0;
    return ntohs(addr.sin_port);
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE would end the
        // test process.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The kernel may take only part of the bytes; the loop sends the rest.
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

void RawClient::finishSending() { ::shutdown(fd_, SHUT_WR); }

std::string RawClient::readUntilClosed(std::chrono::milliseconds limit) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[65536];
    for (;;) {
        // The remaining time is worked out anew each round, so a server that trickles bytes cannot
        // stretch the limit. Less than a millisecond rounds to 0 and counts as time up.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return out;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // An orderly close gives 0 and leaves reset_ false; an error sets it. Either way the bytes
        // read so far are returned.
        if (n < 0) reset_ = true;
        if (n <= 0) return out;
        out.append(buf, std::size_t(n));
    }
}

bool RawClient::closedWithin(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        // Bytes that arrive while waiting for the close are thrown away.
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
}

bool RawClient::dataWithin(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(limit.count())) <= 0) return false;
    char c;
    // An end of stream also wakes poll, but recv then gives 0, so a close does not count as data.
    return ::recv(fd_, &c, 1, MSG_PEEK) > 0;
}

std::string postRequest(std::string_view path, std::string_view body, std::string_view headers) {
    std::string r = "POST ";
    r += path;
    r += " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // The headers go in unchanged, so each must bring its own "\r\n".
    r += headers;
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    r += body;
    return r;
}

std::string exchange(int port, std::string_view request) {
    RawClient c(port);
    if (!c.connected()) return "(no connection)";
    c.send(request);
    return c.readUntilClosed();
}

}  // namespace kv::test
