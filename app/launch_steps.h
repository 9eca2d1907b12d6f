// What the application's start and end call in the other parts of the program.
// app/launch_wiring.cpp binds them to the real parts; tests observe the order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/task.h"

namespace kv {

struct LaunchSteps {
    // Launch handler
    std::function<void()> startMCPServer;
    std::function<void()> buildMenu;  // also brings the window model into being
    // Launch task
    std::function<Task<void>()> prepareAdblock;
    std::function<void()> restoreSession;
    std::function<void(const std::vector<std::string>&)> openExternal;
    std::function<void()> showWindow;
    std::function<void(const std::string&)> importPasswords;  // a CSV file's path
    std::function<void()> startScheduler;
    std::function<void()> writeTestConfig;
    std::function<void()> listenForTestSignals;
    // A launch step failed: logs the reason and ends the program with a
    // non-zero status, so that no process without a window stays behind.
    std::function<void(const std::string& reason)> failLaunch;
    // Window
    std::function<bool()> windowExists;
    std::function<void()> presentWindow;  // make key and order to the front
    // Termination
    std::function<void()> saveSession;
    std::function<void()> flushStore;
    std::function<void()> shutdownHub;
    std::function<void()> endWebProcesses;
};

// The steps bound to the real parts of the program.
LaunchSteps realLaunchSteps();

// Hands the lower parts of the program what they ask of the upper ones (the
// window's dialogs, the CLI's path check, voice output); before anything runs.
void bindParts();

}  // namespace kv
