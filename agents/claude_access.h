// Where the Claude Code CLI is installed.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct ClaudeAccess {
    // The install locations looked at, "~" expanded, in order.
    static const std::vector<std::string>& candidates();
    // The first candidate that is an executable file, else the first candidate.
    static std::string detectPath();
};

}  // namespace kv
