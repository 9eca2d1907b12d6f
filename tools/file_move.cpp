/*
 * Moves a file to a name that must still be free, trying three ways in turn: a rename that refuses
 * to replace, a hard link followed by removal of the old name, and a copy into a newly made file.
 * The next way is tried only when the error says the file system lacks the one before. A taken
 * name gives false at each stage, and other errors throw.
 */
#include "tools/file_move.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kv::Tools {
namespace {

int renameNoReplace(const char* from, const char* to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

[[noreturn]] void fail(int error) { throw std::runtime_error(g_strerror(error)); }

// The file system has no such operation (NFS, CIFS, some FUSE file systems).
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EPERM; }

// Copies from into a new file at to that no one else can have made.
bool copyExclusively(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail(errno);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        // Kept first, because close may change errno before it is tested.
        const int error = errno;
        close(in);
        if (error == EEXIST) return false;
        fail(error);
    }
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        // A write may take only part of the buffer: with n = 100 and 60 written, the next pass
        // sends the other 40 from offset 60.
        for (ssize_t done = 0; done < n && !error;) {
            const ssize_t w = write(out, buffer + done, std::size_t(n - done));
            if (w < 0 && errno != EINTR) error = errno;
            if (w > 0) done += w;
        }
        if (error) break;
    }
    close(in);
    // Some file systems report a failed write only at close, so the old file stays until this has
    // succeeded.
    if (close(out) != 0 && !error) error = errno;
    if (error) {
        unlink(to.c_str());
        fail(error);
    }
    unlink(from.c_str());
    return true;
}

}  // namespace

MoveCalls& moveCallsForTesting() {
    static MoveCalls calls{renameNoReplace, link};
    return calls;
}

bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Replacement functions must set errno when they fail, since it alone picks the next step.
    const auto& calls = moveCallsForTesting();
    if (calls.renameWithoutReplacing(from.c_str(), to.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    if (!unsupported(errno)) fail(errno);
    // A hard link is never made over an existing name either.
    if (calls.hardLink(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    if (!unsupported(errno)) fail(errno);
    return copyExclusively(from, to);
}

}  // namespace kv::Tools
