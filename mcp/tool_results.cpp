#include "mcp/tool_results.h"

namespace kv::Tools {

Json txt(const std::string& text) { return Json::array({Json{{"type", "text"}, {"text", text}}}); }

Json err(const std::string& message) { return Json{{"content", txt(message)}, {"isError", true}}; }

}  // namespace kv::Tools
