// The JSON-RPC side of the MCP endpoint: the answers to "initialize", "ping",
// "tools/list" and unknown methods, and the request of a "tools/call", which
// the server runs on the main thread.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace kv {

struct ToolCallRequest {
    std::string name;  // "" when missing or not a string
    Json arguments;    // an object; {} when missing or not an object
};

struct RpcOutcome {
    Json id;                              // echoed as received
    std::optional<Json> answer;           // the whole answer, unless a tool call
    std::optional<ToolCallRequest> toolCall;
    bool noAnswer() const { return !answer && !toolCall; }
};

// What a message asks for. A message without "id" (a notification) yields
// neither an answer nor a tool call.
RpcOutcome readRpcMessage(const Json& message, bool vask);

// {"jsonrpc": "2.0", "id": id, "result": result}
Json rpcResult(const Json& id, Json result);

}  // namespace kv
