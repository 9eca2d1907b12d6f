// The tool that pauses a helper for a number of seconds.
#pragma once

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv::Tools {

// Needs no tab; never fails.
Task<Json> wait(Call call);

}  // namespace kv::Tools
