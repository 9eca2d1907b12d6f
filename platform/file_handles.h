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

// How many more file handles the process can open under its soft limit,
// counted now: std::nullopt when there is no limit, 0 as well when it
// cannot even look.
std::optional<std::size_t> spareFileHandles();

// The soft limit the process was started with, before raiseFileHandleLimit.
// Child processes get it back (restoreGivenFileHandleLimit, as the child
// setup of a spawn), so that nothing they inherit depends on the raise.
void restoreGivenFileHandleLimit(void* = nullptr);

// The same for the child processes that others start for the program (the
// web engine's): each child still at the raised soft limit gets the given
// one, right after it has started.
void restoreGivenFileHandleLimitOfChildren();

}  // namespace kv
