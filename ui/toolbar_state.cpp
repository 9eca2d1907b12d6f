/*
 * Works out what the toolbar and the address display show, from plain values and without touching
 * a widget. The caller passes a snapshot of the tab, or nullopt when none is selected, and gets
 * back button states, a badge or texts. Nothing is stored, so the same input gives the same
 * result.
 */
#include "ui/toolbar_state.h"

#include <glib.h>

#include "base/address_forms.h"
#include "base/host_forms.h"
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
    // The order decides: a private tab keeps its badge even without an address or on an error
    // page.
    if (tab->isPrivate) return Badge::privateTab;
    if (!tab->url || tab->errorPage) return Badge::none;
    // Every scheme other than https counts as unencrypted.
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

namespace {

// Markup takes only UTF-8: anything else is shown with replacement marks.
std::string validText(const std::string& text) {
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return text;
    // GLib allocates the repaired copy, so it is copied into a string and freed here.
    char* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

}  // namespace

Display display(std::string_view url) {
    // Split as the engine splits it, so that the host shown is the one it goes to.
    const AddressParts parts = addressParts(url);
    // Without a host the whole readable address takes the host's place and the path stays empty.
    if (parts.host.empty()) return {validText(readableAddress(url)), ""};
    std::string_view host = parts.host;
    // Drops the brackets of an IPv6 host: "[::1]" has 5 characters, and the 3 from position 1 give
    // "::1".
    if (host.size() > 2 && host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    Display d;
    d.host = validText(shownHost(std::string(host)));
    const std::string path = readableAddress(parts.path);
    // A bare "/" is left out, so a site's root shows as its host alone.
    d.path = path == "/" ? "" : validText(path);
    return d;
}

std::string addressText(const std::optional<std::string>& url) {
    return url ? readableAddress(*url, Readable::editable) : "";
}

}  // namespace kv::ToolbarState
