/*
 * Checks for the cluster client and builds the configuration pieces that lead a CLI to the local
 * endpoint.
 */
#include "mcp/tool_servers.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kv::ToolServers {

bool vaskAvailable() {
    struct stat st{};
    // stat follows symbolic links, so a link to an executable file counts; a directory fails the
    // regular-file test even with its execute bit set.
    return stat(vaskClient, &st) == 0 && S_ISREG(st.st_mode) && access(vaskClient, X_OK) == 0;
}

Json endpointEntry(std::uint16_t port, std::string_view path, std::string_view token, std::string_view secret) {
    Json entry = Json::object();
    entry["type"] = "http";
    // The path brings both slashes: "/mcp/" and the token "abc" give "/mcp/abc".
    entry["url"] = "http://127.0.0.1:" + std::to_string(port) + std::string(path) + std::string(token);
    entry["headers"] = Json{{"Authorization", "Bearer " + std::string(secret)}};
    return entry;
}

std::string allowPattern(std::string_view server) { return "mcp__" + std::string(server) + "__*"; }

Config config(const std::vector<std::string>& servers, const std::string& token, std::uint16_t port,
              bool background) {
    // No further server is offered yet: every id counts as switched off.
    return Config{};
}

}  // namespace kv::ToolServers
