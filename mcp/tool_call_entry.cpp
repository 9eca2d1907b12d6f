#include "mcp/tool_call_entry.h"

#include "mcp/tool_results.h"

namespace kv {

Task<Json> callWithoutConversations(std::string, Json, std::string, bool vask) {
    co_return Tools::err(vask ? "vask ist für diesen Helfer nicht freigegeben." : "Unbekannte Sitzung.");
}

}  // namespace kv
