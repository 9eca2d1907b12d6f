// Which tab a page tool works in, and keeping that tab's web view alive in a
// window whether or not the user looks at it.
#include <chrono>

#include "agents/chat_session.h"
#include "base/text.h"
#include "core/browser.h"
#include "core/web_view_room.h"
#include "mcp/tool_results.h"
#include "tools/page_tools.h"
#include "tools/tool_args.h"
#include "tools/workshop.h"

namespace kv::Tools {
namespace {

constexpr int showChecks = 10;
constexpr std::chrono::milliseconds showPause{50};

// The tab a call works in; made when asked and none is there (created).
Browser::TabPtr chooseTab(const Json& args, const ChatSession& session, bool createIfNeeded, bool& created) {
    auto& browser = Browser::shared();
    if (auto wanted = stringArg(args, "tab"); wanted && !wanted->empty()) {
        // Compared as given, only lower-cased: " a1b2c3" names no tab.
        auto id = lowercased(*wanted);
        for (const auto& tab : browser.tabs.get())
            if (tab->shortId() == id) return tab;
        throw ToolError("Tab " + id + " gibt es nicht – tabs_list aufrufen.");
    }
    if (const auto& current = session.currentTabID.get())
        if (auto tab = browser.tab(*current)) return tab;
    if (!session.background.get())
        if (auto tab = browser.selected()) return tab;
    if (createIfNeeded) {
        // A blank tab made only to be refused its view would stay behind.
        if (!WebViewRoom::enough()) {
            browser.refuseTab();
            throw ToolError(WebViewRoom::refusal());
        }
        created = true;
        return browser.newTab(std::nullopt, !session.background.get(), nullptr, false, nullptr);
    }
    throw ToolError("Kein Tab offen – erst tab_open aufrufen.");
}

// The tab's web view, woken when it sleeps; refused when the process is
// short of file handles for a new one.
WebKitWebView* wake(BrowserTab& tab) {
    auto* view = tab.ensureWebView(true);
    if (!view) throw ToolError(WebViewRoom::refusal());
    return view;
}

}  // namespace

void claim(const std::shared_ptr<BrowserTab>& tab, ChatSession& session) {
    // Woken first: a tab refused its view is left unmarked.
    auto* view = wake(*tab);
    session.currentTabID.set(tab->id);
    tab->agentSessionID.set(session.id);
    tab->lastActive.set(Date::now());
    Workshop::host(view);
}

WebKitWebView* web(BrowserTab& tab) {
    auto* view = wake(tab);
    Workshop::host(view);
    return view;
}

Task<std::shared_ptr<BrowserTab>> target(Json args, std::shared_ptr<ChatSession> session, bool createIfNeeded) {
    bool created = false;
    auto tab = chooseTab(args, *session, createIfNeeded, created);
    auto& browser = Browser::shared();
    try {
        claim(tab, *session);
    } catch (const ToolError&) {
        // Refused after all (the handles went meanwhile): the new tab goes again.
        if (created) browser.close(tab);
        throw;
    }
    if (session->background.get() || browser.selectedID.get() == tab->id) co_return tab;

    browser.select(tab);
    // The main window takes the view over when it shows the tab; give it a
    // moment, but never hang on a window that is hidden or absent.
    for (int check = 0; check < showChecks; ++check) {
        if (Workshop::onScreen(tab->webView())) break;
        co_await sleepFor(showPause);
    }
    co_return tab;
}

}  // namespace kv::Tools
