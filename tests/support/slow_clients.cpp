/*
 * One background thread serves all the connections: it polls them, replaces those that ended and
 * sends each a header line a second. After the constructor only that thread touches fds_, until
 * the destructor has joined it.
 */
#include "support/slow_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace kv::test {

SlowClients::SlowClients(int port, int n) : port_(port), fds_(std::size_t(n), -1) {
    for (auto& fd : fds_) fd = open();
    thread_ = std::thread([this] { run(); });
}

SlowClients::~SlowClients() {
    // The thread sees the flag within about one poll timeout of 50 ms. The descriptors may be
    // closed only after the join, since run() still uses them.
    stop_ = true;
    thread_.join();
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

int SlowClients::open() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string line = "POST /mcp/t HTTP/1.1\r\n";
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return fd;
}

void SlowClients::run() {
    using namespace std::chrono_literals;
    auto nextLine = std::chrono::steady_clock::now() + 1s;
    int lines = 0;
    while (!stop_) {
        std::vector<pollfd> polled;
        // Failed connections stay in the list as -1, which poll ignores, so that polled[i] always
        // belongs to fds_[i].
        for (int fd : fds_) polled.push_back({fd, POLLIN, 0});
        ::poll(polled.data(), polled.size(), 50);
        for (std::size_t i = 0; i < fds_.size(); ++i) {
            // A slot at -1 does not stop here but falls through to open(), so a failed connection
            // is tried again each round.
            if (fds_[i] >= 0 && !(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            // Answer bytes are read and dropped; an end or an error leads on to the reopening.
            if (fds_[i] >= 0 && ::recv(fds_[i], buf, sizeof buf, MSG_DONTWAIT) > 0) continue;
            if (fds_[i] >= 0) ::close(fds_[i]);
            fds_[i] = open();
            ++reopened_;
        }
        if (std::chrono::steady_clock::now() < nextLine) continue;
        // Counting from the planned time, not from now, keeps late rounds from slowing the pace.
        nextLine += 1s;
        const std::string header = "X-Langsam-" + std::to_string(lines++) + ": ja\r\n";
        for (int fd : fds_)
            if (fd >= 0) ::send(fd, header.data(), header.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

}  // namespace kv::test
