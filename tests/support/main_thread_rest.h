// Whether a program's main thread comes to rest: a main loop that spins (a
// source always ready, crossings that make new crossings) keeps it busy
// while the window draws nothing.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace kv::test {

// CPU time the process's main thread has used so far; negative once it has gone.
std::chrono::milliseconds mainThreadTime(pid_t pid);

// True once some stretch of `stretch` within `within` from now used less than
// `share` of one core on the main thread.
bool comesToRest(pid_t pid, std::chrono::milliseconds within = std::chrono::seconds(2), double share = 0.2,
                 std::chrono::milliseconds stretch = std::chrono::milliseconds(500));

}  // namespace kv::test
