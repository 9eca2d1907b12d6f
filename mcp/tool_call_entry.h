// The entry through which the endpoint runs a "tools/call": the tool's name,
// its arguments object, the token from the request path and whether the call
// came in on the cluster path. It runs on the main thread and yields the tool
// result object that becomes the JSON-RPC "result". The program hands the
// real entry in at launch.
#pragma once

#include <functional>
#include <string>

#include "base/json.h"
#include "base/task.h"

namespace kv {

using ToolCallEntry =
    std::function<Task<Json>(std::string name, Json arguments, std::string token, bool vask)>;

// The entry as long as no conversation can own a token: every token is
// unknown, so browser calls get "Unbekannte Sitzung." and cluster calls the
// refusal of the cluster path.
Task<Json> callWithoutConversations(std::string name, Json arguments, std::string token, bool vask);

}  // namespace kv
