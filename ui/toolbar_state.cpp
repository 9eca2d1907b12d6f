#include "ui/toolbar_state.h"

#include <glib.h>

#include "base/url.h"

namespace kv::ToolbarState {

Buttons buttons(const std::optional<Tab>& tab) {
    Buttons b;
    b.back = tab && tab->canGoBack;
    b.forward = tab && tab->canGoForward;
    b.star = tab && tab->url.has_value();
    b.reloadSymbol = tab && tab->isLoading ? "xmark" : "arrow.clockwise";
    b.starSymbol = tab && tab->bookmarked ? "star.fill" : "star";
    return b;
}

Badge badge(const std::optional<Tab>& tab) {
    if (!tab) return Badge::none;
    if (tab->isPrivate) return Badge::privateTab;
    if (!tab->url) return Badge::none;
    return urlScheme(*tab->url) == "https" ? Badge::encrypted : Badge::unencrypted;
}

std::string badgeSymbol(Badge badge) {
    switch (badge) {
        case Badge::privateTab: return "theatermasks.fill";
        case Badge::encrypted: return "lock.fill";
        case Badge::unencrypted: return "exclamationmark.triangle.fill";
        default: return "";
    }
}

std::string badgeTooltip(Badge badge) {
    switch (badge) {
        case Badge::privateTab: return "Privater Tab – nichts wird gespeichert";
        case Badge::unencrypted: return "Nicht verschlüsselt";
        default: return "";
    }
}

Display display(std::string_view url) {
    GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return {std::string(url), ""};
    Display d;
    const char* host = g_uri_get_host(uri);
    d.host = host && *host ? host : std::string(url);
    if (host && *host) {
        std::string path = g_uri_get_path(uri);
        if (char* decoded = g_uri_unescape_string(path.c_str(), nullptr)) {
            path = decoded;
            g_free(decoded);
        }
        d.path = path == "/" ? "" : path;
    }
    g_uri_unref(uri);
    return d;
}

std::string addressText(const std::optional<std::string>& url) { return url.value_or(""); }

}  // namespace kv::ToolbarState
