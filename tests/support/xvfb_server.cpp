#include "support/xvfb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace kv::test {

XvfbServer::XvfbServer(int width, int height, bool endsWithTheProcess) : endsWithTheProcess_(endsWithTheProcess) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        if (endsWithTheProcess) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(0);  // the test process is already gone
        }
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            throw std::runtime_error("cannot run Xvfb: it is not on the PATH");
        throw std::runtime_error("Xvfb ended without naming a display");
    }
    name_ = ":" + number;
    useGermanKeyboard();
}

// A German user's keyboard map (without dead keys, so that ^ and ` are keys
// too): ä, ö, ü, ß, € and every ASCII character then have keys of their own.
// xdotool types a character the map lacks by mapping it onto a spare key for
// the moment of the press; a client that reads the map after it was mapped
// back sees no character, and under load the character is lost.
void XvfbServer::useGermanKeyboard() {
    const pid_t child = fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("setxkbmap", "setxkbmap", "-display", name_.c_str(), "-layout", "de", "-variant", "nodeadkeys",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            throw std::runtime_error("cannot run setxkbmap: it is not on the PATH");
        throw std::runtime_error("cannot open " + name_ + " to give it the German keyboard map");
    }
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0 || endsWithTheProcess_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace kv::test
