#include "platform/file_handles.h"

#include <dirent.h>
#include <sys/resource.h>

namespace kv {
namespace {

std::optional<std::size_t> softLimitOf(const rlimit& limit) {
    if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return std::size_t(limit.rlim_cur);
}

}  // namespace

std::optional<std::size_t> raiseFileHandleLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised{limit.rlim_max, limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return softLimitOf(limit);
}

std::optional<std::size_t> fileHandleLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
    return softLimitOf(limit);
}

std::size_t openFileHandles() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 0;
    std::size_t count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count > 0 ? count - 1 : 0;  // without the handle of the listing itself
}

}  // namespace kv
