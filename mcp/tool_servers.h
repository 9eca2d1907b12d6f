// The MCP servers a helper's CLI is given besides the browser tools, and the
// server entries of the program's own endpoint.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kv::ToolServers {

// The cluster's command-line client; the cluster tools exist only while it is
// an executable file.
inline constexpr const char* vaskClient = "/usr/local/bin/vask";
bool vaskAvailable();

// A server entry of the CLI's configuration for a path of the local endpoint
// ("/mcp/" or "/vask/"): HTTP on the loopback address with the endpoint's
// bearer secret.
Json endpointEntry(std::uint16_t port, std::string_view path, std::string_view token, std::string_view secret);

// "mcp__" + the server's name + "__*": every tool of that server.
std::string allowPattern(std::string_view server);

struct Config {
    Json entries = Json::object();      // server name → configuration object
    std::vector<std::string> patterns;  // allowed-tool patterns, in the order of the ids
};

// What the helper's enabled servers add to a launch. Ids of servers that are
// not available are skipped without a message. The conversation adds its own
// "kalvorine" entry.
Config config(const std::vector<std::string>& servers, const std::string& token, std::uint16_t port,
              bool background);

}  // namespace kv::ToolServers
