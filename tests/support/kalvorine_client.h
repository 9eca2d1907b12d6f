// The outside test client: runs the real program in test mode with folders
// and a session bus of its own, sends it test commands, reaches its MCP
// endpoint through "test-mcp.json" and stops it again. It uses nothing of the
// program but its executable and the files it writes.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace kv::test {

// A session bus of its own, so that instances running side by side neither
// see each other's signals nor compete for the application's bus name.
class PrivateBus {
public:
    // allUsers: other local users may join, as on a bus shared between users.
    explicit PrivateBus(const std::filesystem::path& folder, bool allUsers = false);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    // A new connection to the bus (the caller owns it).
    GDBusConnection* connect() const;

private:
    std::string address_;
    pid_t pid_ = -1;
};

class KalvorineInstance {
public:
    struct Options {
        // Other local users may join the private bus, as on a shared bus.
        bool busForAllUsers = false;
        // false: the program starts without KALVORINE_TEST.
        bool testMode = true;
        // The limit on open files the program starts with, soft and hard
        // (as `prlimit --nofile=soft:hard` gives it); none: the test's own.
        std::optional<std::pair<unsigned, unsigned>> fileHandles;
    };

    // Makes the folders (under a fresh temporary folder) and starts the bus.
    // Nothing runs until start().
    KalvorineInstance();
    explicit KalvorineInstance(Options options);
    // Stops the program if it still runs, then the bus; removes the folders.
    ~KalvorineInstance();
    KalvorineInstance(const KalvorineInstance&) = delete;
    KalvorineInstance& operator=(const KalvorineInstance&) = delete;

    // HOME and the XDG folders of the program live under root().
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path dataDir() const;        // the program's data folder
    std::filesystem::path configFile() const;     // dataDir() / "test-mcp.json"
    std::filesystem::path logFile() const;        // the program's log
    std::filesystem::path outputFile() const;     // the program's stdout and stderr
    const std::string& busAddress() const { return bus_->address(); }

    // For the next start: the main window at the screen's top left in this
    // size, and the settings the program finds.
    void placeWindow(int width, int height);
    void writeSettings(const Json& settings);

    // A variable for the program's environment from the next start on (the
    // CLI children it starts inherit it).
    void setEnvironment(const std::string& name, const std::string& value) { environment_[name] = value; }

    // Starts the program with KALVORINE_TEST=1 and waits until it has written
    // a test-mcp.json different from the one before the start. Outside test
    // mode it waits until the program owns its bus name. False when the
    // program ended or the time ran out.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Asks the program to quit (SIGTERM, its normal quit) and waits for the
    // end; kills it when it does not end in time. True when it ended by itself.
    bool stop(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool running();
    pid_t pid() const { return pid_; }
    // Runs the program once more as a user would start it again, with the
    // same folders and bus: it hands over to the running one and ends.
    // Returns its exit status (-1 when it could not run).
    int startAgain(const std::vector<std::string>& arguments = {});

    // The command by method call; returns once the program has taken it (its
    // effects may still be under way). Throws with the D-Bus error when the
    // call fails.
    void send(const std::string& command);
    // A test signal with any body (or none), for malformed commands, which
    // the method does not accept.
    void sendBody(GVariant* body);
    // Returns once every signal sent before has been handled too: sends an
    // unknown command as a signal and waits for its log line. Signals run in
    // order.
    bool sync(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    std::string log() const;
    // Waits until the log contains the text.
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // test-mcp.json as start() found it.
    const Json& config() const { return config_; }
    std::string endpointURL() const;
    std::string authorization() const;
    // One JSON-RPC request to the endpoint with the file's header; the whole
    // answer, or null when there was no answer.
    Json rpc(const std::string& method, const Json& params = Json::object());
    // "tools/call": the answer's "result" (or its "error" when it has one).
    Json callTool(const std::string& name, const Json& arguments = Json::object());
    // The HTTP status of the last request.
    unsigned lastStatus() const { return lastStatus_; }

    // Waits until pred holds, checking every 25 ms. The limit is generous: a
    // whole program starting its first web process on a busy machine.
    template <class Pred>
    static bool waitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(45)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return pred();
            pause();
        }
        return true;
    }

private:
    static void pause();
    std::vector<std::string> environmentStrings() const;
    std::optional<int> reap();
    bool ownsBusName();

    Options options_;
    std::map<std::string, std::string> environment_;
    std::filesystem::path root_;
    std::unique_ptr<PrivateBus> bus_;
    GDBusConnection* connection_ = nullptr;  // the client's own, for commands
    pid_t pid_ = -1;
    Json config_;
    unsigned lastStatus_ = 0;
    unsigned syncCount_ = 0;
    int rpcId_ = 0;
};

// The text of a tool result's block, or the whole result where it has none.
std::string textOf(const Json& result, std::size_t block = 0);

}  // namespace kv::test
