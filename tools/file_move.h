// Giving a finished file its name without ever replacing a file that
// already has that name, on any file system.
#pragma once

#include <filesystem>

namespace kv::Tools {

// Moves from to to unless something exists at to: true when it moved, false
// when the name is taken (from is then left as it is). Throws
// std::runtime_error with the system's reason for any other failure. Where
// the file system cannot rename without replacing, a hard link and the
// removal of the old name do the same; where it has no hard links either, a
// copy into a file made exclusively for it.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The system calls it makes, for tests of file systems that lack them.
struct MoveCalls {
    int (*renameWithoutReplacing)(const char* from, const char* to);
    int (*hardLink)(const char* from, const char* to);
};
MoveCalls& moveCallsForTesting();

}  // namespace kv::Tools
