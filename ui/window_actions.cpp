/*
 * Turns the window's commands into changes of the browser, the store's settings or the selected
 * tab, and keeps no state between calls. Reloading and going back or forward pass through the
 * tab's leaveAsking, while background sleep first asks each page whether input would be lost. The
 * decisions in maySleep and zoomed depend on their arguments alone.
 */
#include "ui/window_actions.h"

#include <algorithm>

#include "agents/agent_hub.h"
#include "core/adblock.h"
#include "core/store.h"

namespace kv::WindowActions {

void openBlankTab(Browser& browser, bool isPrivate) {
    browser.newTab(std::nullopt, /*select=*/true, /*after=*/nullptr, isPrivate, nullptr);
    // Counts up instead of setting a flag: an observable tells nobody about an unchanged value, so
    // a second request would go unnoticed.
    browser.focusAddressBar.set(browser.focusAddressBar.get() + 1);
}

void showSheet(Browser& browser, Browser::Sheet sheet) { browser.sheet.set(sheet); }

void showAIPanel(Store& store) {
    store.settings.modify([](Settings& s) { s.showAIPanel = true; });
}

void toggleAIPanel(Store& store) {
    store.settings.modify([](Settings& s) { s.showAIPanel = !s.showAIPanel; });
}

void askPanel(const WindowModels& models, const std::string& text, bool includePage) {
    showAIPanel(models.store);
    models.hub.panelSession()->send(text, includePage, /*spoken=*/false);
}

void toggleBookmarkOfSelected(Browser& browser, Store& store) {
    if (auto tab = browser.selected()) store.toggleBookmark(tab->url.get(), tab->title.get());
}

void togglePinOfSelected(Browser& browser) {
    if (auto tab = browser.selected()) tab->pinned.set(!tab->pinned.get());
    browser.saveSession();
}

bool maySleep(bool selected, bool claimed, bool awake) { return awake && !selected && !claimed; }

void sleepBackgroundTabs(Browser& browser) {
    auto tabs = browser.tabs.get();  // a copy: nothing here changes the list
    for (const auto& tab : tabs) {
        // A tab without a web view counts as asleep already and is passed over.
        if (!maySleep(tab->id == browser.selectedID.get(), tab->agentSessionID->has_value(), tab->webView())) continue;
        // A page that holds what the user typed, or would ask, stays awake.
        tab->wouldLoseInput([weak = std::weak_ptr<BrowserTab>(tab)](bool loses) {
            if (auto t = weak.lock(); t && !loses) t->leave(Leaving::sleep);
        });
    }
}

void toggleAdblock(Browser& browser, Store& store) {
    store.settings.modify([](Settings& s) { s.adblock = !s.adblock; });
    Adblock::reapply(browser);
}

void reloadSelected(Browser& browser) {
    if (auto tab = browser.selected()) tab->leaveAsking(Leaving::reload);
}

void reloadSelectedBypassingCache(Browser& browser) {
    if (auto tab = browser.selected()) tab->leaveAsking(Leaving::reloadBypassingCache);
}

void goBackSelected(Browser& browser) {
    if (auto tab = browser.selected(); tab && tab->canGoBack.get()) tab->leaveAsking(Leaving::back);
}

void goForwardSelected(Browser& browser) {
    if (auto tab = browser.selected(); tab && tab->canGoForward.get()) tab->leaveAsking(Leaving::forward);
}

// Clamps to the limits: 2.95 zoomed in gives 3.0, not 3.05, and 0.35 zoomed out gives 0.3.
double zoomed(double factor, Zoom step) {
    switch (step) {
        case Zoom::in: return std::min(factor + zoomStep, maxZoom);
        case Zoom::out: return std::max(factor - zoomStep, minZoom);
        case Zoom::reset: return 1.0;
    }
    return factor;
}

void zoomSelected(Browser& browser, Zoom step) {
    auto tab = browser.selected();
    // A sleeping tab has no view to zoom, and none is created for it.
    if (!tab || !tab->webView()) return;
    auto* view = tab->webView();
    webkit_web_view_set_zoom_level(view, zoomed(webkit_web_view_get_zoom_level(view), step));
}

}  // namespace kv::WindowActions
