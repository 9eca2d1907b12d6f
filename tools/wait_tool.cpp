#include "tools/wait_tool.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "mcp/tool_results.h"
#include "tools/tool_args.h"

namespace kv::Tools {

Task<Json> wait(Call call) {
    const double seconds = std::clamp(numberArg(call.args, "seconds").value_or(1), 0.2, 10.0);
    // A timer of the main loop: measured on the monotonic clock.
    co_await sleepFor(std::chrono::milliseconds(std::llround(seconds * 1000)));
    co_return txt("Gewartet.");
}

}  // namespace kv::Tools
