/*
 * Builds the surroundings for a page tool call: a temporary folder, a running endpoint, and a chat
 * session tied to a tab that shows the page. The returned struct carries the port and token that
 * its two call methods pass on, along with the server's secret. The folder must be redirected
 * before the server and browser come up, and openToolPage must run on the main thread because it
 * turns the main loop.
 */
#include "support/tool_page.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "base/task.h"
#include "core/browser.h"
#include "core/files.h"
#include "core/log.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_lists.h"
#include "support/endpoint_client.h"
#include "tools/page_tools.h"
#include "tools/tool_call.h"
#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"

namespace kv::bench {

std::string ToolPage::call(const std::string& tool, const Json& arguments) const {
    return callTool(port, server->secret(), token, tool, arguments);
}

std::string ToolPage::callFromThread(const std::string& tool, const Json& arguments) const {
    return callToolFromThread(port, server->secret(), token, tool, arguments);
}

ToolPage openToolPage(const std::string& prefix, const std::string& fileName, const std::string& html) {
    ToolPage out;
    std::string templ = "/tmp/kv-bench-" + prefix + "-XXXXXX";
    // g_mkdtemp replaces the X's in place, which is why it gets the string's writable buffer.
    out.dir = g_mkdtemp(templ.data());
    Files::overrideDirForTesting(out.dir / "data");
    Log::overridePathForTesting(out.dir / "Kalvorine.log");
    setToolLists(Tools::definitions(), VaskTools::definitions());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tab loads it.
    std::ofstream(out.dir / fileName) << html;

    out.server = new MCPServer();
    out.server->setToolCallEntry(Tools::entry);
    out.server->start();
    out.port = out.server->readyWaiter().get();

    char* uri = g_filename_to_uri((out.dir / fileName).c_str(), nullptr, nullptr);
    auto tab = Browser::shared().newTab(std::string(uri), false, nullptr, false, nullptr);
    g_free(uri);
    auto session = AgentHub::shared().newChat();
    session->background.set(true);
    session->currentTabID.set(tab->id);
    out.token = session->token;
    auto* view = Tools::web(*tab);
    // Both conditions are needed, since a page can finish loading before its view has been given
    // the final size.
    iterateMainContextUntil([&] {
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(view), &a);
        return !webkit_web_view_is_loading(view) && a.width == 1280 && a.height == 860;
    });
    return out;
}

}  // namespace kv::bench
