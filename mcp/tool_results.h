// Building blocks of a tool result: {"content": [blocks], "isError": true?},
// and the error every tool body throws.
#pragma once

#include <stdexcept>
#include <string>

#include "base/json.h"

namespace kv::Tools {

// What a tool body throws when the call cannot be carried out: the German
// sentence the model reads.
struct ToolError : std::runtime_error {
    explicit ToolError(std::string text) : std::runtime_error(text), message(std::move(text)) {}
    std::string message;
};

// The answers to a call whose token names no conversation that may use the
// path.
constexpr const char* unknownSession = "Unbekannte Sitzung.";
constexpr const char* vaskRefused = "vask ist für diesen Helfer nicht freigegeben.";

// A failure result: one text block with the message, "isError" true.
Json err(const std::string& message);
// A content list of one text block.
Json txt(std::string text);

}  // namespace kv::Tools
