// Binds the application's start and end to the parts of the program, and
// hands each part what it asks of the parts above it.
#include "agents/agent_hub.h"
#include "agents/answer_events.h"
#include "agents/claude_access.h"
#include "app/application.h"
#include "app/launch_steps.h"
#include "app/test_config.h"
#include "app/test_signals.h"
#include "core/adblock.h"
#include "core/browser.h"
#include "core/downloads.h"
#include "core/password_capture.h"
#include "core/passwords.h"
#include "core/settings.h"
#include "core/spare_web_view.h"
#include "core/store.h"
#include "core/tab.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_lists.h"
#include "tools/tool_call.h"
#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"
#include "ui/error_page.h"
#include "ui/main_window.h"
#include "ui/menus.h"
#include "ui/page_dialogs.h"
#include "ui/vask_confirmation.h"
#include "voice/voice.h"

namespace kv {
namespace {

constexpr guint spareDelayMs = 1000;

}  // namespace

void bindParts() {
    Settings::claudePathDetector() = ClaudeAccess::detectPath;
    BrowserTab::dialogPresenter() = presentPageDialog;
    BrowserTab::errorPage() = ErrorPage::html;
    VaskTools::confirmer() = VaskTools::confirm;
    // Voice mode is made on first use: the first answer text makes it.
    auto& answers = answerEvents();
    answers.text.connect([](std::string_view text, const ChatSession& from) { Voice::shared().stream(text, from); });
    answers.blockComplete.connect([](const ChatSession& from) { Voice::shared().flush(from); });
    answers.stopped.connect([](const ChatSession& from) { Voice::shared().stopped(from); });
}

LaunchSteps realLaunchSteps() {
    LaunchSteps s;
    s.startMCPServer = [] {
        setToolLists(Tools::definitions(), VaskTools::definitions());
        MCPServer::shared().setToolCallEntry(Tools::entry);
        MCPServer::shared().start();
    };
    s.buildMenu = [] {
        auto app = gtkApplication();
        app->set_menubar(Menus::build(app));
    };
    s.prepareAdblock = [] {
        // The download list and login capture attach to the web engine before
        // the first web view exists; the network process starts now, so the
        // first page need not wait for it.
        Downloads::shared();
        PasswordCapture::shared();
        SpareWebView::startNetworkProcess();
        return Adblock::prepare();
    };
    s.restoreSession = [] { Browser::shared().restoreSession(); };
    s.openExternal = [](const std::vector<std::string>& urls) { Browser::shared().openExternal(urls); };
    s.showWindow = [] {
        auto* window = new MainWindow();  // lives as long as the process
        // Joined through the property: Gtk::Application::add_window lets a
        // window go from its application when it is hidden, and with it the
        // menu's actions and keys once it is shown again.
        window->set_application(gtkApplication());
        window->presentToFront();
        // A web process is kept ready for the next new tab, started a moment
        // after the window is up so that it does not slow the pages the
        // launch itself opens.
        g_timeout_add_full(G_PRIORITY_LOW, spareDelayMs, [](gpointer) -> gboolean {
            SpareWebView::prepare();
            return G_SOURCE_REMOVE;
        }, nullptr, nullptr);
    };
    s.importPasswords = [](const std::string& path) { spawn(Passwords::shared().importFile(path)); };
    s.startScheduler = [] { AgentHub::shared().startScheduler(); };
    s.writeTestConfig = [] { writeTestConfig(); };
    s.listenForTestSignals = [] { listenForTestSignals(); };
    s.failLaunch = [](const std::string& reason) { failLaunch(reason); };
    s.windowExists = [] { return mainWindow() != nullptr; };
    s.presentWindow = [] {
        if (auto* w = mainWindow()) w->presentToFront();
    };
    s.saveSession = [] { Browser::shared().saveSession(); };
    s.flushStore = [] { Store::shared().flush(); };
    s.shutdownHub = [] { AgentHub::shared().shutdownAll(); };
    s.endWebProcesses = [] { Browser::shared().endWebProcesses(); };
    return s;
}

}  // namespace kv
