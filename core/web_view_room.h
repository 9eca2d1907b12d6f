// Whether the process has the file handles a new web view takes: its web
// process's socket, shared memory and the spawn's own pipes. Without them
// the spawn would end the whole program; the tab is refused instead.
#pragma once

#include <cstddef>
#include <string>

namespace kv::WebViewRoom {

// Free handles a new web view needs: a spawn with 4 free ended the
// program (measured); the rest is room for a snapshot of the page beside it.
inline constexpr std::size_t kHandles = 12;

// Whether a new web view would find its handles now; counted anew each time.
bool enough();

// What the user and the helpers are told when a tab is refused for that.
std::string refusal();

// Writes the refusal to the log, once until the handles suffice again.
void logRefusal();

}  // namespace kv::WebViewRoom
