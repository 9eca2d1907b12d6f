#include "core/log.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>

#include "base/text.h"

namespace kv {
namespace {

std::mutex logMutex;  // serialises whole lines between threads
std::optional<std::filesystem::path> logPath;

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
    // Append and create in one call: no race between "exists?" and "create".
    int fd = ::open(pathLocked().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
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
    ::close(fd);
}

}  // namespace kv
