// Ad blocking: one content-filter rule list, built from two fixed tables
// (advertising and tracking domains, selectors of ad containers), compiled by
// the web engine at every launch and given to new web views while the
// setting is on.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/task.h"

typedef struct _WebKitUserContentFilter WebKitUserContentFilter;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace kv {

class Browser;
class Store;

struct Adblock {
    // Identifier of the compiled list in the engine's filter store.
    static constexpr const char* listIdentifier = "kalvorine-v1";

    // Advertising and tracking hosts; each rule covers the host and its subdomains.
    static std::span<const std::string_view> domains();
    // Selectors of ad containers, hidden on every page.
    static std::span<const std::string_view> hideSelectors();

    // The rule list as compact JSON in the engine's content-blocker format.
    static std::string rulesJSON();
    // The url-filter of one domain's blocking rule.
    static std::string urlFilter(std::string_view domain);

    // Compiles the rule list and keeps it in list(); a failure leaves none.
    // From then on every new web view of a tab gets the list while the
    // setting of the tab's store is on.
    static Task<void> prepare();
    // The compiled list, or nullptr before prepare() or after a failure.
    static WebKitUserContentFilter* list();

    // Removes every filter of the manager and adds the list when ad blocking
    // is switched on in the store's settings and the list exists. Takes
    // effect at the next load.
    static void applyTo(WebKitUserContentManager* manager, const Store& store);
    // After the setting changed: applies the setting of the window's store to
    // every web view of the window and reloads their pages.
    static void reapply(Browser& browser);
};

}  // namespace kv
