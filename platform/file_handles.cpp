#include "platform/file_handles.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace kv {
namespace {

// The limits the process started with; set once raiseFileHandleLimit raised them.
rlimit given{};
bool raised = false;

std::optional<std::size_t> softLimitOf(const rlimit& limit) {
    if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return std::size_t(limit.rlim_cur);
}

}  // namespace

std::optional<std::size_t> raiseFileHandleLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit higher{limit.rlim_max, limit.rlim_max};
        if (!raised) given = limit;
        if (setrlimit(RLIMIT_NOFILE, &higher) == 0) {
            // Every child made by fork (the engine's web processes among
            // them) starts with the limit the program was given.
            if (!raised) pthread_atfork(nullptr, nullptr, [] { restoreGivenFileHandleLimit(); });
            raised = true;
            limit = higher;
        }
    }
    return softLimitOf(limit);
}

std::optional<std::size_t> fileHandleLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
    return softLimitOf(limit);
}

namespace {

// The handles the process holds, without the one the listing takes itself;
// std::nullopt when it cannot even open the listing.
std::optional<std::size_t> countOpenHandles() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return std::nullopt;
    std::size_t count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count > 0 ? count - 1 : 0;
}

}  // namespace

std::size_t openFileHandles() { return countOpenHandles().value_or(0); }

std::optional<std::size_t> spareFileHandles() {
    const auto limit = fileHandleLimit();
    if (!limit) return std::nullopt;
    const auto used = countOpenHandles();
    return used && *used < *limit ? *limit - *used : 0;
}

void restoreGivenFileHandleLimit(void*) {
    // Runs in a child between fork and exec: a plain system call only.
    if (raised) setrlimit(RLIMIT_NOFILE, &given);
}

void restoreGivenFileHandleLimitOfChildren() {
    if (!raised) return;
    rlimit own{};
    if (getrlimit(RLIMIT_NOFILE, &own) != 0) return;
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The parent follows the state, after the name in parentheses.
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (!(fields >> state >> parent) || parent != self) continue;
        rlimit child{};
        if (prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &child) != 0) continue;
        // A child that set a limit of its own keeps it.
        if (child.rlim_cur != own.rlim_cur || given.rlim_cur >= child.rlim_cur) continue;
        const rlimit lower{given.rlim_cur, child.rlim_max};
        prlimit(pid_t(pid), RLIMIT_NOFILE, &lower, nullptr);
    }
    closedir(proc);
}

}  // namespace kv
