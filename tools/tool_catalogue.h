// The catalogue of the browser tools as the model sees it through
// "tools/list": name, German description and input schema of each tool.
#pragma once

#include "base/json.h"

namespace kv::Tools {

// The 38 definitions in their fixed order, built once on first use.
const Json& definitions();

}  // namespace kv::Tools
