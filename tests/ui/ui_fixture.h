// Shared set-up of the window's view tests: a data folder, a store, a window
// model and a hub of their own, an off-screen window of the main window's
// size to put views in, and helpers for pages and widget lookups.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/offscreenwindow.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "agents/agent_hub.h"
#include "core/browser.h"
#include "core/store.h"
#include "support/http_server.h"
#include "support/test_env.h"
#include "support/wait.h"

namespace kv::test {

class UiTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the widget into the off-screen window (w × h), shown.
    void host(Gtk::Widget& widget, int width = 1280, int height = 860);
    // Lets the main loop lay out and draw.
    static void settle();

    static bool waitForLoad(WebKitWebView* view);
    static std::optional<std::string> eval(WebKitWebView* view, const std::string& script);

    // The first widget below root (root included) with the CSS name or class.
    static Gtk::Widget* findByName(Gtk::Widget& root, const std::string& name);
    static Gtk::Widget* findByClass(Gtk::Widget& root, const std::string& cssClass);
    // The tooltip texts of every visible widget below root, in tree order.
    static std::vector<std::string> tooltips(Gtk::Widget& root);
    // The texts of every visible label below root, in tree order.
    static std::vector<std::string> labels(Gtk::Widget& root);

    TempDir dir_;
    std::unique_ptr<Store> store;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<AgentHub> hub;
    HttpServer server;
    std::unique_ptr<Gtk::OffscreenWindow> window;
};

}  // namespace kv::test
