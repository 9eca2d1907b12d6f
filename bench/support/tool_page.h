// One page in a background tab of the off-screen window at 1280 × 860, with
// the MCP endpoint up and a helper's session working in that tab: what the
// benchmarks need that call page tools the way the CLI does.
#pragma once

#include <filesystem>
#include <string>

#include "base/json.h"

namespace kv {
class MCPServer;
}

namespace kv::bench {

struct ToolPage {
    std::filesystem::path dir;  // the page file, the data folder and the log
    MCPServer* server = nullptr;
    int port = 0;
    std::string token;  // the session's, as the CLI sends it

    // One "tools/call" through the endpoint; the answer's body.
    std::string call(const std::string& tool, const Json& arguments) const;
    // The same from another thread, while the main thread runs the main loop.
    std::string callFromThread(const std::string& tool, const Json& arguments) const;
};

// Writes html to fileName in a new folder under /tmp named after prefix,
// starts the endpoint and opens the page; returns once it has loaded at its
// full size.
ToolPage openToolPage(const std::string& prefix, const std::string& fileName, const std::string& html);

}  // namespace kv::bench
