// Reading a tool call's arguments: a value of the wrong JSON type counts as
// missing, so every reader answers nothing for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"

namespace kv::Tools {

std::optional<std::string> stringArg(const Json& args, const char* key);
// Any JSON number.
std::optional<double> numberArg(const Json& args, const char* key);
// A JSON number that is a whole number within range (5 and 5.0, not 5.5).
std::optional<std::int64_t> integerArg(const Json& args, const char* key);
std::optional<bool> boolArg(const Json& args, const char* key);

}  // namespace kv::Tools
