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
    Json id;                       // echoed as received
    std::optional<Json> answer;    // the whole answer of the other methods
    bool toolList = false;         // the answer is the tool list of the path
    bool vask = false;
    std::optional<ToolCallRequest> toolCall;
    bool answered() const { return answer || toolList; }
};

// What a message asks for. A message without "id" (a notification) yields
// no answer and no tool call.
RpcOutcome readRpcMessage(const Json& message, bool vask);

// The answer of an answered outcome, as a value and as compact JSON text.
// The text of the tool list is spliced from a serialisation made once.
Json rpcAnswer(const RpcOutcome& outcome);
std::string rpcAnswerText(const RpcOutcome& outcome);

// {"jsonrpc": "2.0", "id": id, "result": result}
Json rpcResult(const Json& id, Json result);

}  // namespace kv
