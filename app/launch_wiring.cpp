// Binds the application's start and end to the parts of the program.
#include "agents/agent_hub.h"
#include "app/application.h"
#include "app/launch_steps.h"
#include "app/main_window.h"
#include "app/test_config.h"
#include "app/test_signals.h"
#include "core/adblock.h"
#include "core/browser.h"
#include "core/downloads.h"
#include "core/password_capture.h"
#include "core/passwords.h"
#include "core/store.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_call_entry.h"
#include "ui/menus.h"

namespace kv {

LaunchSteps realLaunchSteps() {
    LaunchSteps s;
    s.startMCPServer = [] {
        MCPServer::shared().setToolCallEntry(Tools::entry);
        MCPServer::shared().start();
    };
    s.buildMenu = [] {
        auto app = gtkApplication();
        app->set_menubar(Menus::build(app));
    };
    s.prepareAdblock = [] {
        // The download list and login capture attach to the web engine before
        // the first web view exists.
        Downloads::shared();
        PasswordCapture::shared();
        return Adblock::prepare();
    };
    s.restoreSession = [] { Browser::shared().restoreSession(); };
    s.openExternal = [](const std::vector<std::string>& urls) { Browser::shared().openExternal(urls); };
    s.showWindow = [] {
        auto* window = new MainWindow();  // lives as long as the process
        gtkApplication()->add_window(*window);
        window->presentToFront();
    };
    s.importPasswords = [](const std::string& path) { spawn(Passwords::shared().importFile(path)); };
    s.startScheduler = [] { AgentHub::shared().startScheduler(); };
    s.writeTestConfig = [] { writeTestConfig(); };
    s.listenForTestSignals = [] { listenForTestSignals(); };
    s.windowExists = [] { return mainWindow() != nullptr; };
    s.presentWindow = [] {
        if (auto* w = mainWindow()) w->presentToFront();
    };
    s.saveSession = [] { Browser::shared().saveSession(); };
    s.flushStore = [] { Store::shared().flush(); };
    s.shutdownHub = [] { AgentHub::shared().shutdownAll(); };
    return s;
}

}  // namespace kv
