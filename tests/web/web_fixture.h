// Shared set-up of the web tests: a fresh data folder, a store and a window
// model of their own, and helpers to wait for pages and run page scripts.
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/browser.h"
#include "core/store.h"
#include "support/http_server.h"
#include "support/test_env.h"
#include "support/wait.h"

namespace kv::test {

class WebTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits for the view's next finished load.
    static bool waitForLoad(WebKitWebView* view);
    // Runs a script in the page and returns its value as JSON text, or
    // nothing when it failed.
    static std::optional<std::string> eval(WebKitWebView* view, const std::string& script);
    // Loads the address into the tab and waits until it has finished.
    static bool loadAndWait(BrowserTab& tab, const std::string& url);
    // Puts the view into an off-screen window of its own, so it renders and
    // takes input.
    void hostOffscreen(WebKitWebView* view);
    // A real click at a point of the view, with modifier keys held; button 1
    // is the left, 2 the middle one.
    static void click(WebKitWebView* view, double x, double y, guint modifiers = 0, guint button = 1);
    // A file of the test's own folder as a file URL.
    std::string fileURL(const std::string& name, const std::string& contents);

    TempDir dir_;
    std::unique_ptr<Store> store;
    std::unique_ptr<Browser> browser;
    HttpServer server;
    std::vector<GtkWidget*> windows_;
};

}  // namespace kv::test
