#include "agents/claude_access.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

const std::vector<std::string>& ClaudeAccess::candidates() {
    static const std::vector<std::string> list = [] {
        std::string home = g_get_home_dir();
        return std::vector<std::string>{home + "/.local/bin/claude", "/opt/homebrew/bin/claude",
                                        "/usr/local/bin/claude", home + "/.claude/local/claude"};
    }();
    return list;
}

std::string ClaudeAccess::detectPath() {
    for (const auto& path : candidates()) {
        struct stat st{};
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
            return path;
    }
    return candidates().front();
}

}  // namespace kv
