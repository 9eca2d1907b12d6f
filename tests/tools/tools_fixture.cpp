#include "tools_fixture.h"

#include <gtkmm/main.h>

#include "base/task.h"
#include "core/files.h"
#include "core/store.h"
#include "core/web_config.h"
#include "tools/tool_call.h"
#include "ui/main_window.h"

namespace kv::test {

void ToolsTest::SetUp() {
    // The web profile's folder is fixed when first made: keep it in the
    // program's data folder.
    WebConfig::persistentContext();
    Files::overrideDirForTesting(dir_.path());
    freshHub();
    clearTabs();
    Store::shared().history.set({});
    Store::shared().bookmarks.set({});
}

void ToolsTest::TearDown() {
    clearTabs();
    freshHub();
}

// The window's views hold on to the hub: a new one is made at once in the
// old one's place, before the main loop runs again.
void ToolsTest::freshHub() {
    AgentHub::resetSharedForTesting();
    AgentHub::shared();
}

void ToolsTest::clearTabs() {
    browser().selectedID.set(std::nullopt);
    browser().tabs.set({});
}

MainWindow& ToolsTest::mainWindow() {
    static MainWindow* window = [] {
        Gtk::Main::init_gtkmm_internals();
        return new MainWindow();
    }();
    window->presentToFront();
    return *window;
}

std::shared_ptr<ChatSession> ToolsTest::conversation(bool background) {
    auto s = AgentHub::shared().newChat();
    s->background.set(background);
    return s;
}

Json ToolsTest::call(const std::string& name, Json args, const std::shared_ptr<ChatSession>& session) {
    return runSync(Tools::call(name, std::move(args), session->token));
}

std::string ToolsTest::text(const Json& result) {
    const auto& content = result.at("content");
    return content.empty() ? std::string() : content.at(0).at("text").get<std::string>();
}

bool ToolsTest::failed(const Json& result) { return result.value("isError", false); }

Browser::TabPtr ToolsTest::addTab(const std::string& url, bool select) {
    return browser().newTab(url, select, nullptr, false, nullptr);
}

}  // namespace kv::test
