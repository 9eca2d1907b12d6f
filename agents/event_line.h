// Reading one line of the CLI's stream-JSON output.
#pragma once

#include <optional>
#include <string_view>

#include "base/json.h"

namespace kv {

// The line's JSON value when it is an object; nothing for anything else
// (invalid JSON or UTF-8, an array, a number, an empty line). Lines carry
// screenshots as long Base64 strings, so they are parsed with simdjson.
std::optional<Json> parseEventLine(std::string_view line);

}  // namespace kv
