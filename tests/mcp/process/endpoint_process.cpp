// The MCP endpoint alone in a process, ended the way the program ends: it
// prints "<port> <secret>" once it listens, serves until SIGTERM, stops the
// endpoint, prints "stopped", and returns from main once its standard input
// closes. Tests run it with other limits or under AddressSanitizer.
#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/log.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_lists.h"
#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    kv::Log::prepareFolder();
    // Everything that needs a file handle of its own comes first: callers may
    // use up the rest.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, loop);
    kv::setToolLists(kv::Tools::definitions(), kv::VaskTools::definitions());
    auto& server = kv::MCPServer::shared();
    server.start();
    int port = server.readyWaiter().get();
    std::printf("%d %s\n", port, server.secret().c_str());
    std::fflush(stdout);

    g_main_loop_run(loop);

    server.stop();
    std::printf("stopped\n");
    std::fflush(stdout);
    // The caller may still try the port before the process ends.
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    g_main_loop_unref(loop);
    return 0;
}
