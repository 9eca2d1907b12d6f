// The entry through which the endpoint runs a "tools/call": the tool's name,
// its arguments object, the token from the request path and whether the call
// came in on the cluster path. It runs on the main thread and yields the tool
// result object that becomes the JSON-RPC "result".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/json.h"
#include "base/task.h"

namespace kv {

class ChatSession;

using ToolCallEntry =
    std::function<Task<Json>(std::string name, Json arguments, std::string token, bool vask)>;

// The entry as long as no conversation can own a token: every token is
// unknown, so browser calls get "Unbekannte Sitzung." and cluster calls the
// refusal of the cluster path.
Task<Json> callWithoutConversations(std::string name, Json arguments, std::string token, bool vask);

namespace Tools {

// A browser tool call in the conversation that owns the token. Never fails:
// every error becomes a failure result.
Task<Json> call(std::string name, Json arguments, std::string token);
// A cluster tool call, for conversations whose helper may use the cluster
// (every conversation in test mode).
Task<Json> callVask(std::string name, Json arguments, std::string token);
// The entry that runs tool calls in the hub's conversations.
Task<Json> entry(std::string name, Json arguments, std::string token, bool vask);

// In test mode, the token "test" reaches one hidden conversation of the
// first helper, made on first use and kept for the life of the process.
std::shared_ptr<ChatSession> testSessionFor(const std::string& token);

}  // namespace Tools
}  // namespace kv
