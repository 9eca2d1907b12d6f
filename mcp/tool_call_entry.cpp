/*
 * Answers a tool call with an error chosen by the path alone, ignoring token and arguments.
 */
#include "mcp/tool_call_entry.h"

#include "mcp/tool_results.h"

namespace kv {

Task<Json> callWithoutConversations(std::string, Json, std::string, bool vask) {
    co_return Tools::err(vask ? Tools::vaskRefused : Tools::unknownSession);
}

}  // namespace kv
