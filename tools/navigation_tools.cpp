#include "tools/navigation_tools.h"

#include <string>

#include "agents/chat_session.h"
#include "core/browser.h"
#include "core/store.h"
#include "mcp/tool_results.h"
#include "tools/page_tools.h"
#include "tools/tool_args.h"

namespace kv::Tools {
namespace {

// The "url" argument as an address: blank text, a missing one and one that
// is no text give none.
std::string address(const Call& call) {
    auto url = Store::shared().resolve(stringArg(call.args, "url").value_or(""));
    if (!url) throw ToolError("Keine gültige Adresse.");
    return *url;
}

}  // namespace

Task<Json> tabOpen(Call call) {
    const auto url = address(call);
    auto& browser = Browser::shared();
    Browser::TabPtr after;
    if (const auto& current = call.session->currentTabID.get()) after = browser.tab(*current);
    if (!after) after = browser.selected();
    auto tab = browser.newTab(url, !call.session->background.get(), after, /*isPrivate=*/false, nullptr);
    claim(tab, *call.session);
    co_await settle(tab, /*quick=*/false);
    std::string text = "Geöffnet: Tab " + tab->shortId();
    co_return co_await actionResult(std::move(call), tab, std::move(text));
}

Task<Json> tabSwitch(Call, std::shared_ptr<BrowserTab> tab) {
    co_return txt("Aktueller Tab: " + tab->shortId() + " – " + tab->displayTitle());
}

Task<Json> tabClose(Call call, std::shared_ptr<BrowserTab> tab) {
    if (call.session->currentTabID.get() == tab->id) call.session->currentTabID.set(std::nullopt);
    Browser::shared().close(tab);
    co_return txt("Geschlossen.");
}

Task<Json> navigate(Call call) {
    const auto url = address(call);
    auto tab = co_await target(call.args, call.session, /*createIfNeeded=*/true);
    tab->load(url);
    Browser::shared().saveSession();
    co_await settle(tab, /*quick=*/false);
    co_return co_await actionResult(std::move(call), tab, "Geladen");
}

Task<Json> history(Call call, std::shared_ptr<BrowserTab> tab) {
    const auto action = stringArg(call.args, "action");
    if (action == "back") tab->goBack();
    else if (action == "forward") tab->goForward();
    else tab->reload();
    co_await settle(tab, /*quick=*/false);
    co_return co_await actionResult(std::move(call), tab, "Erledigt");
}

}  // namespace kv::Tools
