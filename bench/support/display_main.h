// The main function of the benchmarks that need the session's display.
#pragma once

#include <filesystem>
#include <functional>

namespace kv::bench {

// Opens the display, runs prepare (it may return a folder to remove at the
// end), then the benchmarks named on the command line.
int runOnDisplay(int argc, char** argv, const std::function<std::filesystem::path()>& prepare = {});

}  // namespace kv::bench
