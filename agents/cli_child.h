// One child process of the Claude Code CLI with three pipes.
//
// Everything runs on the main context: the pipes are read asynchronously
// there, and the handlers are called there. The end of the child is reported
// once, after its exit status is known and both output pipes have reached
// their end (or shortly after the exit, when something else still holds a
// pipe open), so no output follows the end report.
#pragma once

#include <gio/gio.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "agents/launch_error.h"

namespace kv {

class CliChild : public std::enable_shared_from_this<CliChild> {
public:
    struct Handlers {
        std::function<void(std::string_view)> output;  // stdout bytes
        std::function<void(std::string)> errorText;     // stderr, as valid UTF-8
        std::function<void(int status)> ended;          // exit status, or the signal number
        std::function<void(std::string reason)> inputFailed;  // a write to stdin failed
    };

    // Starts the program with exactly these arguments (no shell), environment
    // ("NAME=value") and working folder. The file `ownedFile`, when given, is
    // removed once the child has ended or is asked to end. Throws LaunchError.
    static std::shared_ptr<CliChild> start(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& environment,
                                           const std::filesystem::path& workingFolder,
                                           std::optional<std::filesystem::path> ownedFile, Handlers handlers);
    ~CliChild();
    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;

    // Until the exit status is known.
    bool running() const { return !exited_; }
    bool hasInput() const { return stdin_ != nullptr; }

    // Queues bytes for the child's standard input; they are written in order
    // without blocking. A failed write is reported with its reason, closes the
    // input and asks the child to end, whose end is then reported as usual.
    void write(std::string bytes);
    // Closes the standard input (after the write in progress, whose rest is
    // dropped). Errors are ignored.
    void closeInput();
    // Asks the child to end (SIGTERM) and removes its owned file.
    void terminate();

private:
    CliChild() = default;

    struct Pipe;
    void read(Pipe& pipe);
    void onRead(Pipe& pipe, GBytes* bytes, bool atEnd);
    void writeNext();
    void onWritten(bool ok, std::string failure);
    void onExited(int status);
    void maybeReportEnd();
    void reportEnd();
    void removeOwnedFile();
    void deliverErrorText(std::string_view bytes, bool atEnd);

    GSubprocess* process_ = nullptr;
    GOutputStream* stdin_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::deque<std::string> queue_;
    bool writing_ = false;
    bool closeWhenWritten_ = false;

    struct Pipe {
        GInputStream* stream = nullptr;
        bool atEnd = false;
        bool isError = false;
    };
    Pipe out_, err_;
    std::string errPending_;  // a UTF-8 sequence cut by a chunk boundary

    bool exited_ = false;
    int status_ = 0;
    bool reported_ = false;
    unsigned endTimer_ = 0;
    std::optional<std::filesystem::path> ownedFile_;
    Handlers handlers_;
    std::shared_ptr<CliChild> self_;  // kept alive until the end is reported
};

}  // namespace kv
