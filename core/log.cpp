#include "core/log.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>

#include "base/text.h"

namespace kv {
namespace {

std::mutex logMutex;  // serialises whole lines between threads
std::optional<std::filesystem::path> logPath;
// Kept open, so that a line still gets out when the process has run out of
// file handles; reopened when the path changes or the file was removed.
int logFd = -1;
std::filesystem::path logFdPath;

int openLocked(const std::filesystem::path& path) {
    if (logFd >= 0) {
        struct stat st{};
        if (logFdPath == path && fstat(logFd, &st) == 0 && st.st_nlink > 0) return logFd;
        ::close(logFd);
        logFd = -1;
    }
    // Append and create in one call: no race between "exists?" and "create".
    logFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    logFdPath = path;
    return logFd;
}

const std::filesystem::path& pathLocked() {
    if (!logPath) logPath = std::filesystem::path(g_get_user_state_dir()) / "Kalvorine" / "Kalvorine.log";
    return *logPath;
}

}  // namespace

const std::filesystem::path& Log::url() {
    std::lock_guard lock(logMutex);
    return pathLocked();
}

void Log::overridePathForTesting(const std::filesystem::path& path) {
    std::lock_guard lock(logMutex);
    logPath = path;
}

void Log::prepareFolder() { g_mkdir_with_parents(url().parent_path().c_str(), 0700); }

void Log::write(std::string_view message) {
    std::string line = iso8601(std::chrono::system_clock::now());
    line += ' ';
    line.append(message);
    line += '\n';
    std::lock_guard lock(logMutex);
    int fd = openLocked(pathLocked());
    if (fd < 0) return;
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= std::size_t(n);
    }
}

}  // namespace kv
