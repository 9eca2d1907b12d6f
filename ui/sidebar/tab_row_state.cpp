/*
 * Keeps the row's decisions apart from its widgets. TabRowFacts::of() takes a snapshot of tab,
 * selection and hub, from which TabRowLook::of() and tabMenu() derive what the row shows and
 * offers. The actions then work on the live tab and browser instead of the snapshot, since either
 * may have changed while the menu was open.
 */
#include "ui/sidebar/tab_row_state.h"

#include "agents/agent_hub.h"

namespace kv {

TabRowFacts TabRowFacts::of(const BrowserTab& tab, const Browser& browser, const AgentHub& hub, bool hovered) {
    TabRowFacts f;
    f.selected = browser.selectedID.get() == tab.id;
    f.asleep = tab.webView() == nullptr;
    f.isPrivate = tab.isPrivate;
    f.pinned = tab.pinned.get();
    f.hovered = hovered;
    f.claimed = tab.agentSessionID.get().has_value();
    // Stays empty unless the hub finds both the session and its helper, so a claimed tab can still
    // lack a driver helper.
    if (auto driver = hub.session(tab.agentSessionID.get())) f.driverHelper = hub.helper(driver->helperID.get());
    return f;
}

TabRowLook TabRowLook::of(const TabRowFacts& f) {
    TabRowLook look;
    // Selection outweighs sleep: a selected sleeping tab gets 1.0 and the text colour, an
    // unselected one 0.55 and faint.
    look.iconOpacity = (!f.asleep || f.selected) ? 1.0 : 0.55;
    look.titleMedium = f.selected;
    look.titleColor = f.selected ? TitleColor::text : !f.asleep ? TitleColor::muted : TitleColor::faint;
    // A working helper takes precedence, so a private tab being driven shows the working mark
    // instead of the mask.
    if (f.driverHelper) {
        look.mark = Mark::working;
        look.markHue = f.driverHelper->hue;
        look.markTooltip = f.driverHelper->name + " arbeitet hier";
    } else if (f.isPrivate) {
        look.mark = Mark::privateMask;
    }
    look.closeButton = f.selected || f.hovered;
    look.background = f.selected ? Background::selected : f.hovered ? Background::hover : Background::clear;
    look.selectionBar = f.selected;
    return look;
}

std::vector<TabMenuEntry> tabMenu(const TabRowFacts& f) {
    using Id = TabMenuEntry::Id;
    // The vector's order is the menu's order. Only the sleep entry can be disabled; its last
    // argument, !f.asleep, says whether there is a web view.
    return {
        {Id::pin, f.pinned ? "Lösen" : "Anheften"},
        {Id::reload, "Neu laden"},
        {Id::duplicate, "Duplizieren"},
        {Id::sleep, "Schlafen legen", WindowActions::maySleep(f.selected, f.claimed, !f.asleep)},
        {Id::divider, ""},
        {Id::summarize, "Helfer fragen: Seite zusammenfassen"},
        {Id::divider, ""},
        {Id::closeOthers, "Andere Tabs schließen"},
        {Id::close, "Tab schließen", true, /*destructive=*/true},
    };
}

namespace TabRowActions {

std::optional<Uuid> droppedTabID(const std::vector<std::string>& texts) {
    // front() on an empty vector is undefined, so this check comes first. Texts after the first
    // are ignored.
    if (texts.empty()) return std::nullopt;
    return Uuid::parse(texts.front());
}

bool drop(Browser& browser, const BrowserTab& tab, const std::vector<std::string>& texts) {
    auto id = droppedTabID(texts);
    if (!id) return false;
    browser.move(*id, tab.id);
    // True means that the text was a valid id, not that the order changed: even this tab's own id
    // is passed to move() and reported as accepted.
    return true;
}

void run(TabMenuEntry::Id id, const WindowModels& m, const Browser::TabPtr& tab) {
    using Id = TabMenuEntry::Id;
    Browser& browser = m.browser;
    switch (id) {
        case Id::pin:
            tab->pinned.set(!tab->pinned.get());
            browser.saveSession();
            break;
        case Id::reload: tab->leaveAsking(Leaving::reload); break;
        case Id::duplicate:
            // A tab without an address has nothing to duplicate, so the entry then does nothing.
            if (auto url = tab->url.get()) browser.newTab(url, /*select=*/true, tab, /*isPrivate=*/false, nullptr);
            break;
        case Id::sleep:
            // Checked again because the tab may have been selected, claimed or put to sleep since
            // the menu was built.
            if (WindowActions::maySleep(browser.selectedID.get() == tab->id, tab->agentSessionID->has_value(),
                                        tab->webView()))
                tab->sleepAsking();
            break;
        case Id::divider: break;
        case Id::summarize:
            // askPanel() is not told which tab is meant, so the tab is selected first.
            browser.select(tab);
            WindowActions::askPanel(m, WindowActions::summaryRequest, /*includePage=*/true);
            break;
        case Id::closeOthers: {
            auto tabs = browser.tabs.get();  // read once; closing changes the list
            // Pinned tabs are spared: with A pinned and B and C not, running this on B asks to
            // close only C.
            for (const auto& t : tabs)
                if (t->id != tab->id && !t->pinned.get()) browser.closeAsking(t);
            break;
        }
        case Id::close: browser.closeAsking(tab); break;
    }
}

}  // namespace TabRowActions
}  // namespace kv
