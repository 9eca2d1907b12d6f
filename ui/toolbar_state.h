// What the toolbar and the address field show for the selected tab. No
// display needed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::ToolbarState {

// The tab's properties the bar reads; none when no tab is selected.
struct Tab {
    bool canGoBack = false, canGoForward = false, isLoading = false, isPrivate = false;
    std::optional<std::string> url;
    bool bookmarked = false;
    bool errorPage = false;  // the program's error page shows: no page of the site
};

struct Buttons {
    bool back = false, forward = false, star = false;  // enabled
    std::string reloadSymbol;                          // "xmark" while loading, else "arrow.clockwise"
    std::string starSymbol;                            // "star.fill" when bookmarked, else "star"
};
Buttons buttons(const std::optional<Tab>& tab);

// The badge in front of the address: none on an error page, which is the
// program's own page and no page of the site, secure or not.
enum class Badge { none, privateTab, encrypted, unencrypted };
Badge badge(const std::optional<Tab>& tab);
std::string badgeSymbol(Badge badge);
std::string badgeTooltip(Badge badge);

// The short face of an address: the host (or the whole address when it has
// none) and the path, both readable (escapes of text decoded), "/" shown as
// nothing. Query and fragment are never shown.
struct Display {
    std::string host, path;
    bool operator==(const Display&) const = default;
};
Display display(std::string_view url);

// The address text the field holds for a tab's URL: the address, readable
// and opening the same address when it is submitted again; "" without one.
std::string addressText(const std::optional<std::string>& url);

}  // namespace kv::ToolbarState
