// The MCP servers a helper's CLI is given besides the browser tools: the
// cluster tools of the program's own endpoint, and the servers the user
// configured for the CLI in "~/.claude.json". Main thread; nothing is cached,
// the file system is read at every call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kv::ToolServers {

// Whether the cluster's command-line client exists and is executable: the
// cluster tools exist only then.
bool vaskAvailable();

// A server entry of the CLI's configuration for a path of the local endpoint
// ("/mcp/" or "/vask/"): HTTP on the loopback address with the endpoint's
// bearer secret.
Json endpointEntry(std::uint16_t port, std::string_view path, std::string_view token, std::string_view secret);

// "mcp__" + the server's name + "__*": every tool of that server.
std::string allowPattern(std::string_view server);

// One switch of the helper editor's tool-server page.
struct Entry {
    std::string id;  // the server's name in the CLI's configuration and in Helper::servers
    std::string title;
    std::string detail;
    bool operator==(const Entry&) const = default;
};

// The cluster first (while its client exists), then the user's servers by
// name in code-point order.
std::vector<Entry> available();

// The user's servers from "~/.claude.json" ("mcpServers"), without the
// reserved names "kalvorine" and "vask"; empty when the file is missing or
// malformed, or when any server entry is not an object.
std::map<std::string, Json> external();
// The user's CLI configuration file; tests point it elsewhere.
std::string& userConfigPath();

struct Config {
    Json entries = Json::object();      // server name → configuration object
    std::vector<std::string> patterns;  // allowed-tool patterns, in the order of the ids
};

// What the helper's enabled servers add to a launch. Ids of servers that are
// not available are skipped without a message. The conversation adds its own
// "kalvorine" entry. The background flag changes nothing.
Config config(const std::vector<std::string>& servers, const std::string& token, std::uint16_t port,
              bool background);

}  // namespace kv::ToolServers
