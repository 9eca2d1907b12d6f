// The program's entry for the endpoint's "tools/call": finds the conversation
// that owns the token and runs the browser or cluster tool in it.
#pragma once

#include <memory>
#include <string>

#include "base/json.h"
#include "base/task.h"

namespace kv {
class ChatSession;
}

namespace kv::Tools {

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

}  // namespace kv::Tools
