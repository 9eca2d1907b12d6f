// Showing files in the desktop's file manager.
#pragma once

#include <filesystem>

#include "base/task.h"

namespace kv::FileReveal {

// Asks the file manager (org.freedesktop.FileManager1) to show the file
// selected; without one, opens the folder that holds it. True when either
// request was taken.
Task<bool> reveal(std::filesystem::path file);
// Opens a folder with the desktop's handler for folders.
bool openFolder(const std::filesystem::path& folder);

}  // namespace kv::FileReveal
