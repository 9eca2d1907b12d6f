#include "support/held_connections.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/test_env.h"

namespace kv::test {
namespace {

// Whether the process holds the server end of the loopback connection from
// clientPort to port (as /proc/net/tcp and its handles show).
bool holdsConnection(int pid, int port, int clientPort) {
    std::istringstream table(readFile("/proc/" + std::to_string(pid) + "/net/tcp"));
    std::string line, inode;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeouts;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeouts >> inode;
        auto portOf = [](const std::string& address) { return std::stoi(address.substr(address.find(':') + 1), nullptr, 16); };
        if (portOf(local) == port && portOf(remote) == clientPort) break;
        inode.clear();
    }
    if (inode.empty() || inode == "0") return false;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code unread;
        if (std::filesystem::read_symlink(it->path(), unread).string() == "socket:[" + inode + "]") return true;
    }
    return false;
}

}  // namespace

bool HeldConnections::leave(std::size_t limit, std::size_t spare) {
    const std::string url = k_.endpointURL();
    const auto colon = url.rfind(':');
    const int port = std::stoi(url.substr(colon + 1, url.find('/', colon) - colon - 1));
    while (limit - openFilesOf(k_.pid()) > spare) {
        auto connection = std::make_unique<RawClient>(port);
        connection->send("POST /mcp/held HTTP/1.1\r\nAuthorization: " + k_.authorization() +
                         "\r\nContent-Length: 100\r\n\r\n{");
        // Taken in once the program holds its end. Taken before its head
        // arrived, it may have been let go with those that show no secret:
        // another one takes its place.
        bool letGo = false;
        if (!KalvorineInstance::waitFor([&] {
                if (holdsConnection(k_.pid(), port, connection->localPort())) return true;
                letGo = connection->closedWithin(std::chrono::milliseconds(1));
                return letGo;
            }))
            return false;
        if (!letGo) held_.push_back(std::move(connection));
    }
    return true;
}

}  // namespace kv::test
