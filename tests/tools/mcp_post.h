// A JSON-RPC POST to a running MCP endpoint, as the CLI sends it, made from
// another thread while the main loop runs the tool.
#pragma once

#include <string>

#include "base/json.h"

namespace kv::test {

// The "result" of a "tools/call" on path ("/mcp/<token>" or "/vask/<token>").
Json postToolCall(int port, const std::string& secret, const std::string& path, const std::string& name,
                  const Json& arguments);

}  // namespace kv::test
