// A headless X server (Xvfb) of the test process's own.
#pragma once

#include <sys/types.h>

#include <string>

namespace kv::test {

class XvfbServer {
public:
    // Starts Xvfb on a free display number with one screen of that size.
    // With endsWithTheProcess the server ends with the test process (even
    // when it crashes) instead of in the destructor: a display GTK has opened
    // must stay up until the process is gone, or GTK ends the process on the
    // lost connection.
    XvfbServer(int width, int height, bool endsWithTheProcess = false);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":<n>", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    void useGermanKeyboard();

    std::string name_;
    pid_t pid_ = -1;
    bool endsWithTheProcess_ = false;
};

}  // namespace kv::test
