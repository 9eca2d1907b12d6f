/*
 * Runs start, document opening and quit as a fixed order of injected steps. The endpoint and menu
 * come up synchronously, then a spawned coroutine does the rest. URIs that arrive before it sets
 * launched_ wait in two lists, which it drains; later ones are handled at once.
 */
#include "app/app_delegate.h"

#include <glib.h>

#include "base/text.h"
#include "base/url.h"

namespace kv {

AppDelegate::AppDelegate(LaunchSteps steps, bool testMode) : steps_(std::move(steps)), testMode_(testMode) {}

void AppDelegate::didFinishLaunching() {
    try {
        steps_.startMCPServer();
        steps_.buildMenu();
    } catch (...) {
        // The launch task is not spawned after this, so no later step runs.
        fail(std::current_exception());
        return;
    }
    spawn(launch());
}

void AppDelegate::fail(std::exception_ptr error) {
    // Calling an empty std::function throws, so without a failLaunch step the error is dropped
    // here.
    if (steps_.failLaunch) steps_.failLaunch(describeError(error));
}

Task<void> AppDelegate::launch() {
    std::exception_ptr error;
    try {
        co_await launchSteps();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) fail(error);
}

Task<void> AppDelegate::launchSteps() {
    // The only suspension in this task: open() calls that arrive during the wait are queued, and a
    // quit skips saving the session.
    co_await steps_.prepareAdblock();
    steps_.restoreSession();
    sessionRestored_ = true;
    auto urls = std::move(pendingURLs_);
    pendingURLs_.clear();
    steps_.openExternal(urls);
    launched_ = true;
    steps_.showWindow();
    auto files = std::move(pendingCSV_);
    pendingCSV_.clear();
    for (const auto& f : files) steps_.importPasswords(filePath(f));
    steps_.startScheduler();
    if (testMode_) {
        steps_.writeTestConfig();
        steps_.listenForTestSignals();
    }
    launchTaskDone_ = true;
}

bool AppDelegate::isCSVFile(const std::string& uri) {
    auto parts = parseUrl(uri);
    if (!parts || parts->scheme != "file") return false;
    auto dot = parts->path.rfind('.');
    auto slash = parts->path.rfind('/');
    // A dot before the last slash belongs to a folder: in "/a.csv/list" the dot is at 2 and the
    // slash at 6, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return lowercased(parts->path.substr(dot + 1)) == "csv";
}

std::string AppDelegate::filePath(const std::string& fileUri) {
    gchar* path = g_filename_from_uri(fileUri.c_str(), nullptr, nullptr);
    // GLib returns null for a URI it cannot convert; the caller then gets the input unchanged.
    if (!path) return fileUri;
    std::string out = path;
    g_free(path);
    return out;
}

void AppDelegate::open(const std::vector<std::string>& uris) {
    std::vector<std::string> csv, addresses;
    for (const auto& u : uris) (isCSVFile(u) ? csv : addresses).push_back(u);
    if (!launched_) {
        pendingURLs_.insert(pendingURLs_.end(), addresses.begin(), addresses.end());
        pendingCSV_.insert(pendingCSV_.end(), csv.begin(), csv.end());
        return;
    }
    steps_.openExternal(addresses);
    for (const auto& f : csv) steps_.importPasswords(filePath(f));
    if (steps_.windowExists()) steps_.presentWindow();
}

bool AppDelegate::shouldHandleReopen() {
    if (steps_.windowExists()) steps_.presentWindow();
    return true;
}

void AppDelegate::willTerminate() {
    // Before the restore the window holds no tabs; saving then would empty the file.
    if (sessionRestored_) steps_.saveSession();
    steps_.flushStore();
    steps_.shutdownHub();
    steps_.endWebProcesses();
}

}  // namespace kv
