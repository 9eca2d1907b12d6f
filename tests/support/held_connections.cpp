#include "support/held_connections.h"

#include <string>

#include "support/test_env.h"

namespace kv::test {

bool HeldConnections::leave(std::size_t limit, std::size_t spare) {
    const std::string url = k_.endpointURL();
    const auto colon = url.rfind(':');
    const int port = std::stoi(url.substr(colon + 1, url.find('/', colon) - colon - 1));
    while (limit - openFilesOf(k_.pid()) > spare) {
        const std::size_t before = openFilesOf(k_.pid());
        held_.push_back(std::make_unique<RawClient>(port));
        held_.back()->send("POST /mcp/held HTTP/1.1\r\nAuthorization: " + k_.authorization() +
                           "\r\nContent-Length: 100\r\n\r\n{");
        // Taken in once the program holds one more (or already few enough).
        if (!KalvorineInstance::waitFor([&] {
                const std::size_t open = openFilesOf(k_.pid());
                return open > before || (open > 0 && limit - open <= spare);
            }))
            return false;
    }
    return true;
}

}  // namespace kv::test
