/*
 * Turns two constant tables into WebKit content-blocker rules, has the engine compile them and
 * attaches the result to web views. Data runs one way: tables to JSON, JSON to a compiled filter,
 * filter to each view's content manager. One process-wide pointer holds the compiled filter, so
 * attaching before compilation has succeeded adds nothing.
 */
#include "core/adblock.h"

#include <webkit2/webkit2.h>

#include "base/json.h"
#include "core/browser.h"
#include "core/files.h"
#include "core/store.h"
#include "core/web_config.h"
#include "platform/gio_call.h"

namespace kv {
namespace {

// Holds one reference, dropped when prepare() replaces the list; null while no compilation has
// succeeded.
WebKitUserContentFilter* compiledList = nullptr;

}  // namespace

std::string Adblock::urlFilter(std::string_view domain) {
    // A scheme, "://" (or more slashes), any subdomain labels, the domain with
    // its dots escaped, then a port or a path: so "xdoubleclick.net" is no match.
    std::string filter = "^[^:]+://+([^:/]+\\.)?";
    for (char c : domain) {
        if (c == '.') filter += '\\';
        filter += c;
    }
    filter += "[:/]";
    return filter;
}

// Blocking rules apply to third-party loads only, so a listed site still opens when visited
// directly.
std::string Adblock::rulesJSON() {
    Json rules = Json::array();
    for (auto domain : domains()) {
        rules.push_back({
            {"trigger", {{"url-filter", urlFilter(domain)}, {"load-type", Json::array({"third-party"})}}},
            {"action", {{"type", "block"}}},
        });
    }
    std::string selector;
    for (auto s : hideSelectors()) {
        if (!selector.empty()) selector += ", ";
        selector += s;
    }
    rules.push_back({
        {"trigger", {{"url-filter", ".*"}}},
        {"action", {{"type", "css-display-none"}, {"selector", selector}}},
    });
    return rules.dump();
}

// The filter is swapped in only after the wait, so an earlier list stays usable meanwhile. A
// failed save yields null, which replaces the earlier list too.
Task<void> Adblock::prepare() {
    const auto folder = Files::dir() / "inhaltsfilter";
    GRef<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(folder.c_str()));
    const std::string json = rulesJSON();
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    WebKitUserContentFilterStore* raw = store.get();
    auto filter = co_await gioCall<WebKitUserContentFilter*>(
        [&](GAsyncReadyCallback cb, gpointer data) {
            webkit_user_content_filter_store_save(raw, listIdentifier, bytes, nullptr, cb, data);
        },
        [](GObject* source, GAsyncResult* result) {
            GError* error = nullptr;
            auto* f = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result,
                                                                   &error);
            g_clear_error(&error);
            return f;
        });
    g_bytes_unref(bytes);
    if (compiledList) webkit_user_content_filter_unref(compiledList);
    compiledList = filter;
}

WebKitUserContentFilter* Adblock::list() { return compiledList; }

void Adblock::applyTo(WebKitUserContentManager* manager, const Store& store) {
    webkit_user_content_manager_remove_all_filters(manager);
    if (store.settings->adblock && compiledList) webkit_user_content_manager_add_filter(manager, compiledList);
}

// Tabs without a web view are skipped, as they have no manager to update or page to reload.
void Adblock::reapply(Browser& browser) {
    for (const auto& tab : browser.tabs.get()) {
        auto* view = tab->webView();
        if (!view) continue;
        applyTo(webkit_web_view_get_user_content_manager(view), browser.store());
        webkit_web_view_reload(view);
    }
}

}  // namespace kv
