// Start, document opening, reopen and end of the application.
#pragma once

#include <string>
#include <vector>

#include "app/launch_steps.h"

namespace kv {

class AppDelegate {
public:
    AppDelegate(LaunchSteps steps, bool testMode);

    // Launch handler: starts the endpoint, builds the menu, starts the launch task.
    void didFinishLaunching();
    // Web addresses and files handed to the application (URI strings).
    void open(const std::vector<std::string>& uris);
    // Reopen: shows the window when it exists; always true.
    bool shouldHandleReopen();
    // Quit: session (once it has been restored), store, conversations.
    void willTerminate();

    bool launched() const { return launched_; }
    bool launchTaskDone() const { return launchTaskDone_; }
    const std::vector<std::string>& pendingURLs() const { return pendingURLs_; }
    const std::vector<std::string>& pendingCSV() const { return pendingCSV_; }

    // A URI names a CSV file when it is a file URL whose extension, lower-cased, is "csv".
    static bool isCSVFile(const std::string& uri);
    static std::string filePath(const std::string& fileUri);

private:
    Task<void> launch();
    Task<void> launchSteps();
    void fail(std::exception_ptr error);

    LaunchSteps steps_;
    bool testMode_;
    std::vector<std::string> pendingURLs_;
    std::vector<std::string> pendingCSV_;
    bool launched_ = false;
    bool sessionRestored_ = false;
    bool launchTaskDone_ = false;
};

}  // namespace kv
