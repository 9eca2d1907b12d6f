#include "app/application.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "agents/cli_launch.h"
#include "app/app_delegate.h"
#include "app/german_messages.h"
#include "core/log.h"
#include "core/mode.h"
#include "mcp/mcp_server.h"
#include "platform/file_handles.h"

namespace kv {
namespace {

Glib::RefPtr<Gtk::Application> theApp;
std::unique_ptr<AppDelegate> theDelegate;
bool launchFailed = false;

gboolean quitOnSignal(gpointer) {
    if (theApp) theApp->quit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

Glib::RefPtr<Gtk::Application> gtkApplication() { return theApp; }
AppDelegate* appDelegate() { return theDelegate.get(); }

void failLaunch(const std::string& reason) {
    Log::write("Start fehlgeschlagen: " + reason);
    std::fprintf(stderr, "kalvorine: Start fehlgeschlagen: %s\n", reason.c_str());
    launchFailed = true;
    if (theApp) theApp->quit();
}

int runApplication(int argc, char** argv) {
    pinGermanMessages();  // before GTK reads the locale
    std::signal(SIGPIPE, SIG_IGN);  // a dead child's pipe is an error, not a crash
    raiseFileHandleLimit();
    Log::prepareFolder();
    bindParts();

    theApp = Gtk::Application::create("de.vep.kalvorine", Gio::APPLICATION_HANDLES_OPEN);
    theDelegate = std::make_unique<AppDelegate>(realLaunchSteps(), Mode::test());

    theApp->signal_startup().connect([] {
        theApp->hold();  // runs until the user quits, with or without a visible window
        // Only the first instance gets here: a second one hands its documents
        // over and ends, so it must not remove the first one's files.
        CliLaunch::removeLeftoverConfigFiles();
        theDelegate->didFinishLaunching();
    });
    theApp->signal_activate().connect([] { theDelegate->shouldHandleReopen(); });
    theApp->signal_open().connect([](const Gio::Application::type_vec_files& files, const Glib::ustring&) {
        std::vector<std::string> uris;
        for (const auto& f : files) uris.push_back(f->get_uri());
        theDelegate->open(uris);
    });
    theApp->signal_shutdown().connect([] {
        // The endpoint's threads read the tool lists and hand calls to the
        // main thread: they end before anything of the program goes away.
        MCPServer::shared().stop();
        theDelegate->willTerminate();
    });

    // A session logout or kill ends the program through the normal quit.
    g_unix_signal_add(SIGTERM, quitOnSignal, nullptr);
    g_unix_signal_add(SIGINT, quitOnSignal, nullptr);
    g_unix_signal_add(SIGHUP, quitOnSignal, nullptr);

    const int status = theApp->run(argc, argv);
    return launchFailed ? 1 : status;
}

}  // namespace kv
