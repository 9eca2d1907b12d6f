// The X tools a user's desktop has, run against a display of the test's own:
// xdotool for real keys, pointer and window sizes, xprop for what a window
// tells the window manager.
#pragma once

#include <string>
#include <vector>

namespace kv::test {

// Runs the tool with DISPLAY set; its standard output, or "" when it failed.
std::string runOnDisplay(const std::string& display, const std::vector<std::string>& argv);

// The visible top-level window of the process whose title is title, as xdotool
// names it; "" while there is none.
std::string windowOf(const std::string& display, int pid, const std::string& title);

// Width and height of a window's WM_NORMAL_HINTS minimum size, {-1, -1} without one.
std::pair<int, int> minimumSize(const std::string& display, const std::string& window);

}  // namespace kv::test
