/*
 * Holds an exclusive flock on a file in the user's runtime directory, named after the resource.
 * The constructor blocks until another holder of the same name lets go.
 */
#include "support/resource_lock.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace kv::test {

ResourceLock::ResourceLock(const std::string& name) {
    std::string path = std::string(g_get_user_runtime_dir()) + "/kv-test-" + name + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

ResourceLock::~ResourceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace kv::test
