// The official MCP TypeScript SDK client against the endpoint.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/task.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_results.h"
#include "support/test_env.h"
#include "tools/tool_catalogue.h"

namespace kv {
namespace {

// ok says that the process was started and its output collected, not that it succeeded; a failing
// program has ok true and a nonzero status. err holds GLib's message or the program's error
// output.
struct ProgramRun {
    bool ok = false;
    int status = -1;
    std::string out, err;
};

// Runs a program to its end while the main loop turns (tool calls need it).
ProgramRun runWhileMainRuns(const std::vector<std::string>& argv) {
    std::vector<const char*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    // GLib finds the end of the argument list by this null pointer. The other entries point into
    // argv's strings, which outlive the call.
    args.push_back(nullptr);
    ProgramRun run;
    GError* error = nullptr;
    GSubprocess* p = g_subprocess_newv(args.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &error);
    if (!p) {
        run.err = error->message;
        g_error_free(error);
        return run;
    }
    bool done = false;
    // GLib hands its callback a single pointer and the lambda may capture nothing, so both targets
    // travel in one struct.
    struct Ctx {
        ProgramRun* run;
        bool* done;
    } ctx{&run, &done};
    // Collects both pipes asynchronously, so the main loop stays free to serve the child's
    // requests. Waiting synchronously here would leave the child's tool call without an answer.
    g_subprocess_communicate_utf8_async(
        p, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* c = static_cast<Ctx*>(data);
            char *out = nullptr, *err = nullptr;
            GError* e = nullptr;
            auto* proc = G_SUBPROCESS(source);
            if (g_subprocess_communicate_utf8_finish(proc, res, &out, &err, &e)) {
                c->run->ok = true;
                c->run->status = g_subprocess_get_exit_status(proc);
            } else {
                c->run->err = e->message;
                g_error_free(e);
            }
            // Both strings stay null when the finish call fails, and a std::string must not be
            // built from null.
            if (out) c->run->out = out;
            if (err) c->run->err += err;
            g_free(out);
            g_free(err);
            *c->done = true;
        },
        &ctx);
    // The context lives on this stack frame, so the function may not return before the callback
    // has set done.
    iterateMainContextUntil([&] { return done; });
    g_object_unref(p);
    return run;
}

TEST(McpSdkClient, ConnectsInitializesListsAndCallsATool) {
    gchar* node = g_find_program_in_path("node");
    ASSERT_TRUE(node) << "Node.js (node) is not on the PATH; scripts/install-deps.sh installs Debian's nodejs and npm "
                         "on a machine without it.";
    g_free(node);

    const std::filesystem::path dir = std::filesystem::path(KV_TEST_BINARY_DIR) / "mcp-sdk";
    std::string install = std::string(KV_SOURCE_DIR) + "/scripts/install-mcp-sdk.sh";
    gint status = 0;
    gchar *out = nullptr, *err = nullptr;
    const gchar* installArgs[] = {install.c_str(), dir.c_str(), nullptr};
    // A blocking call is fine at this point because no server runs yet that would need the main
    // loop.
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(installArgs), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                             &err, &status, nullptr));
    std::string installOutput = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    // The spawn call reports just that the script was started; its exit status has to be checked
    // on its own.
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "installing the MCP SDK failed:\n" << installOutput;
    // Node resolves package imports from the importing file's folder upwards, so the client runs
    // from the install folder. Overwriting lets a later run pick up an edited client.
    std::filesystem::copy_file(std::string(KV_TEST_FIXTURES) + "/mcp-sdk/client.mjs", dir / "client.mjs",
                               std::filesystem::copy_options::overwrite_existing);

    MCPServer server;
    std::vector<std::pair<std::string, Json>> calls;
    server.setToolCallEntry([&](std::string name, Json args, std::string token, bool) -> Task<Json> {
        calls.emplace_back(name + " " + token, args);
        co_return Json{{"content", Tools::txt("abc123 | Start | leer (der Nutzer sieht diesen)")}};
    });
    server.start();
    // Blocks until the port is known, which the client's address needs.
    int port = server.readyWaiter().get();

    ProgramRun run = runWhileMainRuns({"node", (dir / "client.mjs").string(),
                                "http://127.0.0.1:" + std::to_string(port) + "/mcp/sdk-token", server.secret()});
    ASSERT_TRUE(run.ok) << run.err;
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    auto seen = parseJson(run.out);
    ASSERT_TRUE(seen) << run.out;

    EXPECT_EQ((*seen)["server"], Json({{"name", "kalvorine"}, {"version", "1.0"}}));
    // Has to hold before the loop indexes 38 entries.
    ASSERT_EQ((*seen)["tools"].size(), 38u);
    for (std::size_t i = 0; i < 38; ++i) EXPECT_EQ((*seen)["tools"][i], Tools::definitions()[i]);
    EXPECT_EQ((*seen)["result"],
              Json({{"content", Tools::txt("abc123 | Start | leer (der Nutzer sieht diesen)")}}));
    // One entry shows that the handshake and the listing did not go through the tool call entry.
    ASSERT_EQ(calls.size(), 1u);
    // The token is the last segment of the address given to the client, /mcp/sdk-token.
    EXPECT_EQ(calls[0].first, "tabs_list sdk-token");
    // The characters take two and three bytes in UTF-8, so a wrong encoding anywhere between
    // client and entry would show.
    EXPECT_EQ(calls[0].second, Json({{"probe", "ä–€"}}));
}

}  // namespace
}  // namespace kv
