#include "ui/login/login_fill.h"

#include <algorithm>

#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/js.h"
#include "tools/script_runner.h"

namespace kv::LoginFill {
namespace {

// Whether the tab shows a page the login is offered for.
bool belongsTo(const Passwords& passwords, const BrowserTab& tab, const PasswordEntry& entry) {
    const auto here = passwords.entriesFor(tab.url.get());
    return std::any_of(here.begin(), here.end(), [&](const PasswordEntry& e) { return e.id() == entry.id(); });
}

}  // namespace

Task<void> fill(Passwords& passwords, std::shared_ptr<BrowserTab> tab, PasswordEntry entry) {
    if (!tab->webView()) co_return;
    auto password = co_await passwords.password(entry);
    if (!password) co_return;
    // A tab put to sleep meanwhile is not woken for this, and a page of
    // another site that took this one's place meanwhile gets nothing.
    if (!tab->webView() || !belongsTo(passwords, *tab, entry)) co_return;
    try {
        co_await Tools::js(tab, JS::loginFieldScript());
    } catch (const Tools::ToolError&) {
        // Not marked (the page did not answer, or another page replaced it):
        // marks a page set itself must never receive the password.
        co_return;
    }
    if (!tab->webView() || !belongsTo(passwords, *tab, entry)) co_return;
    try {
        co_await Tools::js(tab, JS::setLogin(entry.username, std::move(*password)));
    } catch (const Tools::ToolError&) {
    }
}

}  // namespace kv::LoginFill
