// The MCP endpoint alone in a process, started and ended the way the program
// starts and ends: it raises its file handle limit, prints "<port> <secret>"
// once it listens, serves until SIGTERM, stops the endpoint, prints "stopped",
// and returns from main once its standard input closes. Tests run it with
// other limits or under AddressSanitizer.
//
// Lines on its standard input stand for the program's own work while it serves:
//   hold      opens handles until none is left, prints "held <n>"
//   leave <n> opens handles until only n are left, prints "left <n>"
//   release   closes them again, prints "released"
//   contexts <n>  makes n main contexts at once (each needs handles, as a
//             new tab's or a new pipe's does), prints "contexts <n>"
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/log.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_lists.h"
#include "platform/file_handles.h"
#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"

namespace {

std::vector<int> held;
guint inputWatch = 0;

void answer(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void command(const std::string& line) {
    if (line == "hold") {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
        answer("held " + std::to_string(held.size()));
    } else if (line.starts_with("leave ")) {
        const std::size_t wanted = std::stoul(line.substr(6));
        for (auto spare = kv::spareFileHandles(); spare && *spare > wanted; spare = kv::spareFileHandles()) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            held.push_back(fd);
        }
        answer("left " + std::to_string(kv::spareFileHandles().value_or(0)));
    } else if (line == "release") {
        for (int fd : held) ::close(fd);
        held.clear();
        answer("released");
    } else if (line.starts_with("contexts ")) {
        std::vector<GMainContext*> contexts(std::stoul(line.substr(9)));
        for (auto& c : contexts) c = g_main_context_new();
        for (auto* c : contexts) g_main_context_unref(c);
        answer("contexts " + std::to_string(contexts.size()));
    }
}

gboolean onInput(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* text = nullptr;
    gsize length = 0;
    if (g_io_channel_read_line(channel, &text, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_free(text);
        inputWatch = 0;
        return G_SOURCE_REMOVE;  // closed: the rest is read after the end
    }
    std::string line(text, length);
    g_free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    command(line);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    kv::raiseFileHandleLimit();
    kv::Log::prepareFolder();
    // Everything that needs a file handle of its own comes first: callers may
    // use up the rest.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, loop);
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_channel_set_encoding(input, nullptr, nullptr);
    inputWatch = g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), onInput, nullptr);
    kv::setToolLists(kv::Tools::definitions(), kv::VaskTools::definitions());
    auto& server = kv::MCPServer::shared();
    server.start();
    int port = server.readyWaiter().get();
    std::printf("%d %s\n", port, server.secret().c_str());
    std::fflush(stdout);

    g_main_loop_run(loop);

    if (inputWatch) g_source_remove(inputWatch);
    server.stop();
    std::printf("stopped\n");
    std::fflush(stdout);
    // The caller may still try the port before the process ends.
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    g_io_channel_unref(input);
    g_main_loop_unref(loop);
    return 0;
}
