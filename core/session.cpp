// The tab session file "session.json".
#include "base/url.h"
#include "core/browser.h"
#include "core/files.h"

namespace kv {

SavedTab SavedTab::fromJson(const Json& j) {
    return SavedTab{required<Uuid>(j, "id"), optional<std::string>(j, "url"), required<std::string>(j, "title"),
                    required<bool>(j, "pinned")};
}

Json SavedTab::toJson() const {
    Json j{{"id", id.str()}, {"title", title}, {"pinned", pinned}};
    putOptional(j, "url", url);
    return j;
}

SavedSession SavedSession::fromJson(const Json& j) {
    return SavedSession{required<std::vector<SavedTab>>(j, "tabs"), optional<Uuid>(j, "selected")};
}

Json SavedSession::toJson() const {
    Json j{{"tabs", encode(tabs)}};
    putOptional(j, "selected", selected);
    return j;
}

// Private tabs are not written. The selected id may still be that of a private tab;
// restoreSession() then finds no match and selects the first tab.
void Browser::saveSession() {
    SavedSession session;
    for (const auto& tab : tabs.get()) {
        if (tab->isPrivate) continue;
        session.tabs.push_back(SavedTab{tab->id, tab->url.get(), tab->title.get(), tab->pinned.get()});
    }
    session.selected = selectedID.get();
    Files::save(session.toJson(), sessionFile);
}

void Browser::restoreSession() {
    auto session = Files::load<SavedSession>(sessionFile, SavedSession::fromJson);
    // A missing, unreadable or empty session starts with one blank tab, so there is a tab to
    // select, and is saved at once.
    if (!session || session->tabs.empty()) {
        auto blank = BrowserTab::create();
        adopt(blank);
        tabs.modify([&](TabList& list) { list.push_back(blank); });
        select(blank);
        saveSession();
        return;
    }
    TabList restored;
    for (const auto& saved : session->tabs) {
        std::optional<std::string> url;
        // An address that does not parse is dropped, but its tab stays, with title and pin.
        if (saved.url && parseUrl(*saved.url)) url = saved.url;
        // Keeps the saved id, which the search for the selected tab below relies on.
        auto tab = BrowserTab::create(saved.id, url, saved.title, false, nullptr);
        tab->pinned.set(saved.pinned);
        adopt(tab);
        restored.push_back(tab);
    }
    // Set in one go after every tab has been adopted.
    tabs.set(restored);
    auto chosen = restored.front();
    if (session->selected)
        for (const auto& t : restored)
            if (t->id == *session->selected) {
                chosen = t;
                break;
            }
    select(chosen);
}

// Each address gets a normal tab at the end of the list and is selected in turn, so the last one
// stays in front. An empty list changes nothing.
void Browser::openExternal(const std::vector<std::string>& urls) {
    for (const auto& url : urls) {
        auto tab = BrowserTab::create(Uuid::random(), url, "", false, nullptr);
        adopt(tab);
        tabs.modify([&](TabList& list) { list.push_back(tab); });
        select(tab);
        saveSession();
    }
}

}  // namespace kv
