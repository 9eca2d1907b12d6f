/*
 * Runs command-line X tools one at a time, waiting for each, and parses their standard output. A
 * failed window search or xprop call arrives as empty text, which the parsers turn into no window
 * or no size.
 */
#include "support/x_tools.h"

#include <glib.h>

#include <regex>

namespace kv::test {

std::string runOnDisplay(const std::string& display, const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The spawn call needs a null-terminated list; its pointers borrow from argv, which outlives
    // this synchronous run.
    args.push_back(nullptr);
    // Changes a copy of the environment, so the test process keeps its own DISPLAY.
    gchar** env = g_environ_setenv(g_get_environ(), "DISPLAY", display.c_str(), TRUE);
    gchar* out = nullptr;
    gint status = 0;
    const bool ran = g_spawn_sync(nullptr, args.data(), env, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                                  nullptr, &out, nullptr, &status, nullptr);
    g_strfreev(env);
    std::string result = ran && g_spawn_check_wait_status(status, nullptr) && out ? out : "";
    g_free(out);
    return result;
}

std::string windowOf(const std::string& display, int pid, const std::string& title) {
    std::string ids = runOnDisplay(display, {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
    std::size_t start = 0;
    while (start < ids.size()) {
        std::size_t end = ids.find('\n', start);
        if (end == std::string::npos) end = ids.size();
        std::string id = ids.substr(start, end - start);
        // With "12\n34\n" the ids are cut at 0 and 3; start then reaches 6, the size, and the loop
        // ends.
        start = end + 1;
        if (id.empty()) continue;
        std::string name = runOnDisplay(display, {"xdotool", "getwindowname", id});
        if (!name.empty() && name.back() == '\n') name.pop_back();
        if (name == title) return id;
    }
    return "";
}

std::pair<int, int> minimumSize(const std::string& display, const std::string& window) {
    const std::string hints = runOnDisplay(display, {"xprop", "-id", window, "WM_NORMAL_HINTS"});
    std::smatch m;
    static const std::regex minimum("program specified minimum size: (\\d+) by (\\d+)");
    // Text containing "program specified minimum size: 400 by 300" gives {400, 300}.
    if (!std::regex_search(hints, m, minimum)) return {-1, -1};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

}  // namespace kv::test
