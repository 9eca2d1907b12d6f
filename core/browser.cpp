#include "core/browser.h"

#include <algorithm>

#include "base/address_forms.h"
#include "base/text.h"
#include "core/schemes.h"
#include "core/store.h"
#include "core/web_view_room.h"

namespace kv {

std::string_view Browser::rawValue(Sheet sheet) {
    switch (sheet) {
        case Sheet::helpers: return "helpers";
        case Sheet::history: return "history";
        case Sheet::settings: return "settings";
        case Sheet::passwords: return "passwords";
    }
    return "helpers";
}

std::optional<Browser::Sheet> Browser::sheetFromRaw(std::string_view raw) {
    for (auto s : {Sheet::helpers, Sheet::history, Sheet::settings, Sheet::passwords})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

Browser& Browser::shared() {
    static Browser* browser = new Browser(Store::shared(), /*startSleepTimer=*/true);
    return *browser;
}

Browser::Browser(Store& store, bool startSleepTimer) : store_(store) {
    if (startSleepTimer) setSleepClock(sleepTimerSeconds);
}

void Browser::setSleepClock(unsigned seconds) {
    if (sleepTimer_) g_source_remove(sleepTimer_);
    secondsPerMinute_ = 60.0 * seconds / sleepTimerSeconds;
    sleepTimer_ = g_timeout_add_seconds(seconds, [](gpointer self) -> gboolean {
        static_cast<Browser*>(self)->sleepIdleTabs();
        return G_SOURCE_CONTINUE;
    }, this);
}

Browser::~Browser() {
    *alive_ = false;
    if (sleepTimer_) g_source_remove(sleepTimer_);
    // Empty the window first, so no view shows a tab while it goes to sleep.
    auto list = tabs.get();
    selectedID.set(std::nullopt);
    tabs.set({});
    for (const auto& tab : list) {
        tab->sleep();
        tab->browser = nullptr;
        tab->store = nullptr;
    }
}

Browser::TabPtr Browser::selected() const {
    const auto& id = selectedID.get();
    if (!id) return nullptr;
    return tab(*id);
}

Browser::TabPtr Browser::tab(const Uuid& id) const {
    for (const auto& t : tabs.get())
        if (t->id == id) return t;
    return nullptr;
}

Browser::TabPtr Browser::tabByShortId(std::string_view shortId) const {
    auto wanted = lowercased(shortId);
    for (const auto& t : tabs.get())
        if (t->shortId() == wanted) return t;
    return nullptr;
}

void Browser::adopt(const TabPtr& tab) {
    tab->browser = this;
    tab->store = &store_;
}

Browser::TabPtr Browser::newTab(std::optional<std::string> url, bool select, const TabPtr& after, bool isPrivate,
                                WebViewConfigurationPtr configuration) {
    // A tab that would start a web process of its own at once is not made
    // without the handles for it; a popup's view runs in its opener's.
    if (url && !configuration && !WebViewRoom::enough()) {
        refuseTab();
        return nullptr;
    }
    auto tab = BrowserTab::create(Uuid::random(), url, "", isPrivate, configuration);
    adopt(tab);
    tabs.modify([&](TabList& list) {
        auto it = after ? std::find_if(list.begin(), list.end(), [&](const TabPtr& t) { return t->id == after->id; })
                        : list.end();
        if (it != list.end()) list.insert(it + 1, tab);
        else list.push_back(tab);
    });
    if (select) this->select(tab);
    else if (url && !configuration) tab->ensureWebView(true);
    saveSession();
    return tab;
}

void Browser::open(const std::string& text, bool inNewTab) {
    auto url = store_.resolve(text);
    if (!url) return;
    // Mail and the like go to the desktop as a page's links to them do; no tab changes.
    if (!Schemes::opensInView(std::string_view(*url).substr(0, schemeOf(*url)))) {
        BrowserTab::openExternally()(*url);
        return;
    }
    if (auto current = selected(); current && !inNewTab) {
        // The page shown may ask first; it is left, and the session saved,
        // once it or the user agrees.
        current->leaveAsking(Leaving::address, *url);
        return;
    }
    if (!WebViewRoom::enough()) {
        refuseTab();
        return;
    }
    auto tab = BrowserTab::create(Uuid::random(), *url, "", false, nullptr);
    adopt(tab);
    tabs.modify([&](TabList& list) { list.push_back(tab); });
    select(tab);
    saveSession();
}

void Browser::refuseTab() {
    WebViewRoom::logRefusal();
    refusedTabs.set(refusedTabs.get() + 1);
}

void Browser::select(const TabPtr& tab) {
    if (!tab) return;
    // The tab the user leaves was in use until now: its idle time starts here.
    if (auto previous = selected(); previous && previous != tab) previous->lastActive.set(Date::now());
    selectedID.set(tab->id);
    tab->lastActive.set(Date::now());
    if (tab->url.get() || tab->webView()) tab->ensureWebView(true);
    showFind.set(false);
}

void Browser::close(const TabPtr& tab) {
    if (!tab) return;
    const auto& list = tabs.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const TabPtr& t) { return t->id == tab->id; });
    if (it == list.end()) return;
    auto index = std::size_t(it - list.begin());
    auto closing = *it;  // keep it alive while it leaves
    closing->endCloseRequest();
    // Out of the list first, so the page area lets go of it instead of
    // waking it again when it goes to sleep.
    tabs.modify([&](TabList& l) { l.erase(l.begin() + std::ptrdiff_t(index)); });
    closing->sleep();
    closing->browser = nullptr;
    if (selectedID.get() == closing->id) {
        if (tabs->empty()) {
            auto blank = BrowserTab::create();
            adopt(blank);
            tabs.modify([&](TabList& l) { l.push_back(blank); });
            select(blank);
            saveSession();
        } else {
            select(tabs.get()[std::min(index, tabs->size() - 1)]);
        }
    }
    saveSession();
}

void Browser::endWebProcesses() {
    for (const auto& tab : tabs.get()) tab->endWebProcess();
}

void Browser::closeAsking(const TabPtr& tab) {
    if (!tab || !this->tab(tab->id)) return;
    if (!tab->askToClose()) close(tab);
}

void Browser::closeSelected() {
    if (auto tab = selected()) closeAsking(tab);
}

void Browser::cycle(int step) {
    auto current = selected();
    if (!current) return;
    const auto& list = tabs.get();
    auto n = std::int64_t(list.size());
    auto i = std::int64_t(std::find(list.begin(), list.end(), current) - list.begin());
    auto next = ((i + step) % n + n) % n;
    select(list[std::size_t(next)]);
}

void Browser::selectIndex(std::int64_t position) {
    const auto& list = tabs.get();
    if (list.empty()) return;
    // Positions below 1 (only the test channel sends them) select the first tab.
    auto k = std::clamp<std::int64_t>(position, 1, 9);
    if (k >= 9) select(list.back());
    else select(list[std::size_t(std::min<std::int64_t>(k, std::int64_t(list.size())) - 1)]);
}

void Browser::move(const Uuid& id, const Uuid& before) {
    if (id == before) return;
    auto moving = tab(id);
    if (!moving) return;
    tabs.modify([&](TabList& list) {
        list.erase(std::find(list.begin(), list.end(), moving));
        auto at = std::find_if(list.begin(), list.end(), [&](const TabPtr& t) { return t->id == before; });
        list.insert(at, moving);
    });
    saveSession();
}

void Browser::find(bool backwards) {
    auto tab = selected();
    if (!tab || !tab->webView() || findText->empty()) return;
    guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (backwards) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    webkit_find_controller_search(webkit_web_view_get_find_controller(tab->webView()), findText->c_str(), options,
                                  G_MAXUINT);
}

}  // namespace kv
