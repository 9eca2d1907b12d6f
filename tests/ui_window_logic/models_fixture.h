// A store, a window model and a hub of their own on a fresh data folder,
// for the window's logic without a display.
#pragma once

#include <memory>
#include <string>

#include "agents/agent_hub.h"
#include "core/browser.h"
#include "core/store.h"
#include "support/test_env.h"
#include "ui/window_actions.h"

namespace kv::test {

class ModelsTest : public DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        store = std::make_unique<Store>();
        browser = std::make_unique<Browser>(*store);
        hub = std::make_unique<AgentHub>();
    }
    void TearDown() override {
        hub.reset();
        browser.reset();
        store.reset();
    }

    WindowModels models() { return {*browser, *store, *hub}; }

    // A tab appended to the list (no web view: it sleeps, or is blank).
    Browser::TabPtr addTab(std::optional<std::string> url, std::string title = "", bool isPrivate = false) {
        auto tab = BrowserTab::create(Uuid::random(), std::move(url), std::move(title), isPrivate);
        tab->browser = browser.get();
        tab->store = store.get();
        browser->tabs.modify([&](Browser::TabList& l) { l.push_back(tab); });
        return tab;
    }

    std::unique_ptr<Store> store;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<AgentHub> hub;
};

}  // namespace kv::test
