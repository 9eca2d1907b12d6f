// The cluster tool set ("vask"), served on the endpoint's "/vask/" path.
#pragma once

#include "base/json.h"

namespace kv::VaskTools {

// The five definitions in their fixed order, built once on first use.
const Json& definitions();

}  // namespace kv::VaskTools
