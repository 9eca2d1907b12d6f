/*
 * Turns the typed text and the window's models into palette rows, and runs the chosen one. The
 * text is trimmed first; a leading "?" yields helper rows alone, anything else passes through a
 * fixed sequence of sources, whose order is the order on screen. Each row carries a closure that
 * does its work later, so closures copy the text, address or tab they need.
 */
#include "ui/palette/palette_results.h"

#include <algorithm>
#include <set>

#include "agents/agent_hub.h"
#include "base/address_forms.h"
#include "base/host_forms.h"
#include "base/text.h"
#include "base/url.h"
#include "core/store.h"
#include "ui/capitalized.h"
#include "ui/palette/palette_commands.h"

namespace kv::Palette {
namespace {

// Case-insensitive substring test; everything matches an empty query.
struct Matcher {
    // Must be lowercased by whoever fills it, since only the text is lowercased here: "Git" would
    // never be found in "github", "git" is.
    std::string lower;
    bool operator()(std::string_view text) const {
        return lower.empty() || lowercased(text).find(lower) != std::string::npos;
    }
};

PaletteItem helperRow(const Helper& helper, const std::string& rest, const WindowModels& m) {
    PaletteItem item;
    item.icon = PaletteIcon::ofHelper(helper.hue);
    item.title = helper.name + " fragen: " + rest;
    item.subtitle = capitalizedWords(helper.model);
    // Keeps the helper's id rather than the helper, and switches the panel before asking so that
    // the question goes to the chosen one.
    item.action = [m, id = helper.id, rest] {
        m.hub.switchPanel(id);
        WindowActions::askPanel(m, rest, /*includePage=*/true);
    };
    return item;
}

PaletteItem openOrSearchRow(const std::string& q, const WindowModels& m) {
    auto url = m.store.resolve(q);
    std::string engine(SearchEngines::displayName(m.store.settings->engine));
    std::string host = url ? urlHost(*url) : "";
    bool search = url && !host.empty() && host.find(lowercased(engine)) != std::string::npos &&
                  q.find('.') == std::string::npos;
    PaletteItem item;
    item.icon = PaletteIcon::ofSymbol(search ? "magnifyingglass" : "globe", IconTint::noxelLight);
    item.title = search ? "„" + q + "“ suchen" : q + " öffnen";
    item.subtitle = search ? engine : url ? readableAddress(*url) : "";
    // Hands over the trimmed text itself; the address resolved above only decides the row's look.
    item.action = [&b = m.browser, q] { b.open(q, /*inNewTab=*/false); };
    return item;
}

PaletteItem askRow(const std::string& q, const WindowModels& m) {
    auto helper = m.hub.helper(m.hub.panelSession()->helperID.get());
    PaletteItem item;
    item.icon = PaletteIcon::ofHelper(helper.hue);
    item.title = helper.name + " fragen: " + q;
    item.subtitle = "Helfer";
    item.action = [m, q] { WindowActions::askPanel(m, q, /*includePage=*/true); };
    return item;
}

}  // namespace

std::vector<PaletteItem> results(const std::string& query, const WindowModels& m) {
    const std::string q = trimBlanks(query);
    std::vector<PaletteItem> rows;

    if (!q.empty() && q.front() == '?') {
        // Trimmed again after the "?", so "?  wetter" asks "wetter".
        const std::string rest = trimBlanks(std::string_view(q).substr(1));
        for (const auto& helper : m.hub.helpers.get()) rows.push_back(helperRow(helper, rest, m));
        return rows;
    }

    // An empty query lists every command, tab and bookmark, as the limit allows, but neither the
    // two query rows nor the history.
    const Matcher matches{lowercased(q)};
    if (!q.empty()) {
        rows.push_back(openOrSearchRow(q, m));
        rows.push_back(askRow(q, m));
    }
    // Taken by mutable reference so that the action can be moved out of the command.
    for (auto& command : paletteCommands(m)) {
        if (!matches(command.title)) continue;
        rows.push_back({Uuid::random(), PaletteIcon::ofSymbol(command.symbol, IconTint::muted), command.title,
                        "Befehl", std::move(command.action)});
    }
    for (const auto& tab : m.browser.tabs.get()) {
        const std::string title = tab->displayTitle();
        const std::string url = tab->url.get().value_or("");
        if (!matches(title) && !matches(url) && !matches(readableAddress(url))) continue;
        // The captured shared pointer keeps the tab object alive as long as the row.
        rows.push_back({Uuid::random(), PaletteIcon::ofTab(tab), title, "Tab · " + shownHost(urlHost(url)),
                        [&b = m.browser, tab] { b.select(tab); }});
    }
    for (const auto& bookmark : m.store.bookmarks.get()) {
        const std::string readable = readableAddress(bookmark.url);
        if (!matches(bookmark.title) && !matches(bookmark.url) && !matches(readable)) continue;
        rows.push_back({Uuid::random(), PaletteIcon::ofMonogram(bookmark.title), bookmark.title,
                        "Lesezeichen · " + readable,
                        [&b = m.browser, url = bookmark.url] { b.open(url, /*inNewTab=*/false); }});
    }
    if (!q.empty()) {
        // Only a matching entry claims its address, and the limit counts rows added, not entries
        // read: three matching visits to one address make one row.
        std::set<std::string> shown;
        std::size_t added = 0;
        for (const auto& entry : m.store.history.get()) {
            if (added == historyLimit) break;
            const std::string readable = readableAddress(entry.url);
            if (!matches(entry.title) && !matches(entry.url) && !matches(readable)) continue;
            if (!shown.insert(entry.url).second) continue;
            rows.push_back({Uuid::random(), PaletteIcon::ofSymbol("clock", IconTint::faint),
                            entry.title.empty() ? readable : entry.title, "Verlauf · " + readable,
                            [&b = m.browser, url = entry.url] { b.open(url, /*inNewTab=*/false); }});
            ++added;
        }
    }
    // Cuts from the end, so of 45 rows the last five go, history before bookmarks.
    if (rows.size() > rowLimit) rows.resize(rowLimit);
    return rows;
}

void run(const std::vector<PaletteItem>& items, long index, Browser& browser) {
    if (index < 0 || std::size_t(index) >= items.size()) return;
    // Copied before the palette closes, since closing may destroy the list behind items.
    auto action = items[std::size_t(index)].action;
    browser.showPalette.set(false);
    if (action) action();
}

// Stops at the last row without wrapping: of three rows, 1 becomes 2 and 2 stays 2. An empty list
// gives 0.
long indexAfterDown(long index, std::size_t count) {
    return std::min(index + 1, std::max(long(count) - 1, 0L));
}

long indexAfterUp(long index) { return std::max(index - 1, 0L); }

}  // namespace kv::Palette
