#include "tools/tool_dispatch.h"

#include <array>
#include <optional>
#include <string_view>

#include "agents/chat_session.h"
#include "core/tab.h"
#include "core/typed_passwords.h"
#include "mcp/tool_results.h"
#include "tools/inline_tools.h"
#include "tools/navigation_tools.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/script_runner.h"
#include "tools/tool_args.h"
#include "tools/wait_tool.h"

namespace kv::Tools {
namespace {

using Body = Task<Json> (*)(Call);

// A tool that works in the tab of the call.
Task<Json> pageTool(Call call) {
    auto tab = co_await target(call.args, call.session, false);
    co_return co_await runPageBody(std::move(call), std::move(tab));
}

Task<Json> bookmarks(Call call) {
    if (stringArg(call.args, "action") == "add") co_return co_await pageTool(std::move(call));
    co_return co_await Inline::bookmarksList(std::move(call));
}

Task<Json> passwordsList(Call call) {
    auto domain = stringArg(call.args, "domain");
    if (domain && !domain->empty()) co_return co_await Inline::passwordsList(std::move(call), *domain);
    co_return co_await pageTool(std::move(call));
}

struct Route {
    std::string_view name;
    Body body;
};

// Matched in this order; the first equal name decides. "screenshot" is the
// look tool under another name and is not in the catalogue.
constexpr std::array routes{
    Route{"look", pageTool},
    Route{"screenshot", pageTool},
    Route{"read_page", pageTool},
    Route{"tabs_list", Inline::tabsList},
    Route{"tab_open", tabOpen},
    Route{"tab_switch", pageTool},
    Route{"tab_close", pageTool},
    Route{"navigate", navigate},
    Route{"history", pageTool},
    Route{"click", pageTool},
    Route{"hover", pageTool},
    Route{"drag", pageTool},
    Route{"type", pageTool},
    Route{"fill_form", pageTool},
    Route{"select_option", pageTool},
    Route{"press_key", pageTool},
    Route{"scroll", pageTool},
    Route{"find_text", pageTool},
    Route{"wait", wait},
    Route{"wait_for", pageTool},
    Route{"get_links", pageTool},
    Route{"get_tables", pageTool},
    Route{"save_pdf", pageTool},
    Route{"history_search", Inline::historySearch},
    Route{"bookmarks", bookmarks},
    Route{"clipboard", Inline::clipboard},
    Route{"passwords_list", passwordsList},
    Route{"login_fill", pageTool},
    Route{"password_create", pageTool},
    Route{"password_fill", pageTool},
    Route{"password_save", pageTool},
    Route{"run_js", pageTool},
    Route{"download", pageTool},
    Route{"upload_file", pageTool},
    Route{"delegate", Inline::delegate},
    Route{"trigger_create", Inline::triggerCreate},
    Route{"trigger_list", Inline::triggerList},
    Route{"remember", Inline::remember},
    Route{"notify", Inline::notify},
};

}  // namespace

bool lookFlag(const Json& args) { return boolArg(args, "look").value_or(true); }

Task<Json> run(std::string name, Json args, std::shared_ptr<ChatSession> session) {
    co_await resumeOnMain();
    if (!args.is_object()) args = Json::object();
    const bool look = lookFlag(args);
    for (const auto& route : routes) {
        if (route.name != name) continue;
        // A named call: GCC 12 destroys a braced temporary twice when the
        // awaited coroutine throws.
        Call call{name, std::move(args), std::move(session), look};
        // Nothing the page made of a typed password leaves with the result.
        std::string failure;
        bool toolError = false;
        std::optional<Json> content;
        try {
            content = co_await route.body(std::move(call));
        } catch (const ToolError& e) {
            failure = e.message;
            toolError = true;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // A large result is searched aside: the window draws on meanwhile.
        if (content) co_return co_await TypedPasswords::redactContentAside(std::move(*content));
        if (toolError) throw ToolError(TypedPasswords::redact(failure));
        throw std::runtime_error(TypedPasswords::redact(failure));
    }
    throw ToolError("Unbekanntes Werkzeug " + name + ".");
}

std::string nowLine(const std::string& text, const BrowserTab& tab) {
    return text + " – Jetzt: " + TypedPasswords::redactTitle(tab.displayTitle()) + " – " + tab.url.get().value_or("");
}

Task<Json> actionResult(Call call, std::shared_ptr<BrowserTab> tab, std::string text) {
    liveView(*tab);
    co_return co_await withLook(std::move(call), std::move(tab), std::move(text));
}

namespace {

// The engine may tell a page's title a moment after its load has ended, on a
// busy machine well after, or while the page's pictures still load: the page
// itself already knows it. (Before a new page commits, the title is still the
// page's before, which is asked only when it has none.)
Task<void> titleFromPage(std::shared_ptr<BrowserTab> tab) {
    auto* view = tab->webView();
    if (!tab->title->empty() || !view || !webkit_web_view_get_uri(view)) co_return;
    std::string title;
    try {
        title = co_await js(tab, JS::documentTitle());
    } catch (const ToolError&) {
        co_return;  // the address stands in for the title
    }
    if (!title.empty() && tab->title->empty()) tab->title.set(title);
}

}  // namespace

Task<Json> withLook(Call call, std::shared_ptr<BrowserTab> tab, std::string text) {
    if (!call.look) {
        co_await titleFromPage(tab);
        co_return txt(nowLine(text, *tab));
    }
    std::string failure;
    try {
        Json blocks = co_await look(tab);
        Json content = txt(text);
        for (auto& block : blocks) content.push_back(std::move(block));
        co_return content;
    } catch (const TabClosed&) {
        throw;
    } catch (const ToolError& e) {
        failure = e.message;
    } catch (const std::exception& e) {
        failure = std::string("Fehler: ") + e.what();
    }
    // The action has happened: report it, so the model does not repeat it.
    co_return txt(nowLine(text, *tab) + "\n(Kein Bild möglich: " + failure + ")");
}

}  // namespace kv::Tools
