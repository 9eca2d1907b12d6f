#include "ui/window_actions.h"

#include <algorithm>

#include "agents/agent_hub.h"
#include "core/adblock.h"
#include "core/store.h"

namespace kv::WindowActions {

void openBlankTab(Browser& browser, bool isPrivate) {
    browser.newTab(std::nullopt, /*select=*/true, /*after=*/nullptr, isPrivate, nullptr);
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
    for (const auto& tab : tabs)
        if (maySleep(tab->id == browser.selectedID.get(), tab->agentSessionID->has_value(), tab->webView()))
            tab->sleep();
}

void toggleAdblock(Browser& browser, Store& store) {
    store.settings.modify([](Settings& s) { s.adblock = !s.adblock; });
    Adblock::reapply(browser);
}

void reloadSelected(Browser& browser) {
    if (auto tab = browser.selected()) tab->reload();
}

void reloadSelectedBypassingCache(Browser& browser) {
    auto tab = browser.selected();
    if (!tab) return;
    if (auto* view = tab->webView()) webkit_web_view_reload_bypass_cache(view);
    else tab->ensureWebView(true);  // a sleeping tab has no cache of its page to skip
}

void goBackSelected(Browser& browser) {
    if (auto tab = browser.selected()) tab->goBack();
}

void goForwardSelected(Browser& browser) {
    if (auto tab = browser.selected()) tab->goForward();
}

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
    if (!tab || !tab->webView()) return;
    auto* view = tab->webView();
    webkit_web_view_set_zoom_level(view, zoomed(webkit_web_view_get_zoom_level(view), step));
}

}  // namespace kv::WindowActions
