// The process's file handles: how many it may hold and how many it holds.
#pragma once

#include <cstddef>
#include <optional>

namespace kv {

// Raises the soft limit on open file handles to the hard limit, so that web
// views, pipes and connections do not run short at a low default. Returns the
// soft limit afterwards (std::nullopt when it is unlimited or unknown).
std::optional<std::size_t> raiseFileHandleLimit();

// The soft limit on open file handles; std::nullopt when unlimited or unknown.
std::optional<std::size_t> fileHandleLimit();

// The file handles the process holds now.
std::size_t openFileHandles();

}  // namespace kv
