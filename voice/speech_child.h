// The speech-synthesis child process: request lines to its standard input in
// order, the bytes of its standard output as they come, and word of its end.
//
// Main thread; every callback runs on the main thread and never after the
// object is gone.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GSubprocess GSubprocess;
typedef struct _GCancellable GCancellable;

namespace kv {

class SpeechChild : public std::enable_shared_from_this<SpeechChild> {
public:
    struct Handlers {
        std::function<void(std::string_view bytes)> output;
        // A request line that could not be written, with its id and text.
        std::function<void(std::int64_t id, const std::string& text)> writeFailed;
        // The child closed its output or exited; called once.
        std::function<void()> ended;
    };

    // Starts the program with the arguments in the working folder, with the
    // program's environment less PYTHONPATH and standard error discarded;
    // nullptr when the launch fails.
    static std::shared_ptr<SpeechChild> launch(const std::vector<std::string>& argv,
                                               const std::filesystem::path& folder, Handlers handlers);
    ~SpeechChild();
    SpeechChild(const SpeechChild&) = delete;
    SpeechChild& operator=(const SpeechChild&) = delete;

    // Neither exited nor silent for good.
    bool running() const { return !ended_; }
    bool hasInput() const { return inputOpen_; }

    // Queues the line (which ends with its line feed) for writing.
    void write(std::int64_t id, std::string text, std::string line);
    // Closes the standard input; errors are ignored.
    void closeInput();
    // Asks a running child to end (SIGTERM).
    void terminate();

private:
    struct Line {
        std::int64_t id;
        std::string text;
        std::string bytes;
    };

    SpeechChild() = default;
    void readMore();
    void writeNext();
    void end();

    GSubprocess* process_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    Handlers handlers_;
    std::deque<Line> lines_;
    bool writing_ = false;
    bool inputOpen_ = true;
    bool ended_ = false;
};

}  // namespace kv
