// Shared set-up of the tool tests: a fresh data folder and hub per test, the
// process's window model emptied, and calls through the real call entry.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agents/agent_hub.h"
#include "base/json.h"
#include "core/browser.h"
#include "support/test_env.h"

namespace kv {
class MainWindow;
}

namespace kv::test {

class ToolsTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A conversation in the hub, found by its token like the CLI's calls.
    std::shared_ptr<ChatSession> conversation(bool background = false);
    // The tool result object of Tools::call with the conversation's token.
    static Json call(const std::string& name, Json args, const std::shared_ptr<ChatSession>& session);
    // The text of a result's first block.
    static std::string text(const Json& result);
    static bool failed(const Json& result);
    // A tab of the window model with an address, not selected.
    static Browser::TabPtr addTab(const std::string& url, bool select = false);

    static Browser& browser() { return Browser::shared(); }
    // The program's one main window, made on first use and never destroyed,
    // as in the application.
    static MainWindow& mainWindow();
    static void clearTabs();
    static void freshHub();

    TempDir dir_;
};

}  // namespace kv::test
