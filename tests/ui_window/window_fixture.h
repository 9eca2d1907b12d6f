// Shared set-up of the window's view tests: a data folder, a store, a window
// model and a hub of their own, a real top-level window to put a view in,
// and lookups of widgets by type and text.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agents/agent_hub.h"
#include "core/browser.h"
#include "core/store.h"
#include "support/http_server.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "ui/window_actions.h"

namespace kv::test {

class WindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    WindowModels models() { return {*browser, *store, *hub}; }

    // Puts the widget into the window (w × h), shown, and lets it draw.
    void host(Gtk::Widget& widget, int width = 1100, int height = 800);
    static void settle();

    // A tab at the end of the list, neither selected nor awake.
    Browser::TabPtr addTab(std::optional<std::string> url, std::string title = "", bool isPrivate = false);
    // Loads a page of the test server into the tab and waits for it.
    bool load(const Browser::TabPtr& tab, const std::string& path);
    // The same for any address.
    bool loadURL(const Browser::TabPtr& tab, const std::string& url);

    // A key press and release on the window, as GTK events.
    void sendKey(guint keyval, GdkModifierType modifiers = GdkModifierType(0));
    // A mouse click in the middle of the widget, delivered as GTK events.
    static void click(Gtk::Widget& widget, guint button = 1);

    // Every widget below root of the type (root included), in tree order.
    template <class W>
    static std::vector<W*> all(Gtk::Widget& root) {
        std::vector<W*> out;
        for (auto* w : descendants(root))
            if (auto* typed = dynamic_cast<W*>(w)) out.push_back(typed);
        return out;
    }
    static std::vector<Gtk::Widget*> descendants(Gtk::Widget& root);
    // The texts of the visible labels below root, in tree order.
    static std::vector<std::string> labels(Gtk::Widget& root);
    static std::string tooltip(Gtk::Widget& widget);

    TempDir dir_;
    std::unique_ptr<Store> store;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<AgentHub> hub;
    HttpServer server;
    std::unique_ptr<Gtk::Window> window;
};

}  // namespace kv::test
