// Standard Base64 (RFC 4648, with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

std::string base64Encode(std::string_view bytes);
// Strict: only the standard alphabet, a length that is a multiple of four and
// "=" padding at the end. Anything else (white space included) gives nothing.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace kv
