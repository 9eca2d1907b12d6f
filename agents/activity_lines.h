// The German line the transcript shows when the CLI calls a tool
// ("Sieht sich die Seite an"), in the third person.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace kv::Tools {

// The activity line of a tool call, from the tool's name (with or without the
// CLI's "mcp__<server>__" prefix) and its input object. Never fails.
std::string describe(std::string_view name, const Json& input);

}  // namespace kv::Tools
