/*
 * Builds tool results as JSON, wrapping a message in a one-block content list.
 */
#include "mcp/tool_results.h"

namespace kv::Tools {

Json txt(std::string text) { return Json::array({Json{{"type", "text"}, {"text", std::move(text)}}}); }

Json err(const std::string& message) { return Json{{"content", txt(message)}, {"isError", true}}; }

}  // namespace kv::Tools
