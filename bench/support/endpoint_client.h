// Tool calls through the MCP endpoint the way the CLI sends them, for the
// benchmarks that run the endpoint in their own process.
#pragma once

#include <string>

#include "base/json.h"

namespace kv::bench {

// Sends one "tools/call" on a connection of its own and returns the answer's
// body (empty when there was none). The main loop runs meanwhile, since the
// tool itself runs there.
std::string callTool(int port, const std::string& secret, const std::string& token, const std::string& name,
                     const Json& arguments);

// The same from a thread other than the main one, which meanwhile runs the
// main loop itself.
std::string callToolFromThread(int port, const std::string& secret, const std::string& token, const std::string& name,
                               const Json& arguments);

}  // namespace kv::bench
