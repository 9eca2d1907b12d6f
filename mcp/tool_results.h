// Building blocks of a tool result: {"content": [blocks], "isError": true?}.
#pragma once

#include <string>

#include "base/json.h"

namespace kv::Tools {

// A failure result: one text block with the message, "isError" true.
Json err(const std::string& message);
// A content list of one text block.
Json txt(const std::string& text);

}  // namespace kv::Tools
