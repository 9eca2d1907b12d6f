// The command palette's built-in commands, in the order they are listed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/window_actions.h"

namespace kv {

struct PaletteCommand {
    std::string title;
    std::string symbol;
    std::function<void()> action;
};

// The 13 commands, made anew at every call; their actions act on models.
std::vector<PaletteCommand> paletteCommands(const WindowModels& models);

}  // namespace kv
