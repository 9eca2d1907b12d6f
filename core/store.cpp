/*
 * Keeps settings, history and bookmarks in memory and in three JSON files, which the constructor
 * reads. Bookmarks are written at once after a change, settings when they differ from the last
 * saved copy, and history when its dirty flag is set and flush() runs. The shared store drives the
 * last two from GLib timers, every 2 seconds for settings and every 15 for flush(), so it needs a
 * running main loop; a store without timers writes them only when asked.
 */
#include "core/store.h"

#include <glib.h>

#include <algorithm>

#include "base/address_forms.h"
#include "base/host_forms.h"
#include "base/url.h"
#include "core/files.h"

namespace kv {

HistoryEntry HistoryEntry::fromJson(const Json& j) {
    return HistoryEntry{required<Uuid>(j, "id"), required<std::string>(j, "url"),
                        required<std::string>(j, "title"), required<Date>(j, "date")};
}

Json HistoryEntry::toJson() const {
    return Json{{"id", id.str()}, {"url", url}, {"title", title}, {"date", date.sinceReference}};
}

Bookmark Bookmark::fromJson(const Json& j) {
    return Bookmark{required<Uuid>(j, "id"), required<std::string>(j, "url"),
                    required<std::string>(j, "title")};
}

Json Bookmark::toJson() const { return Json{{"id", id.str()}, {"url", url}, {"title", title}}; }

namespace {

// Whether a bookmark is of the address, however either is written (as
// sameAddress tells). The address, which a page makes as long as it likes,
// is brought to its normal form once, not once for every bookmark.
class BookmarkOf {
public:
    explicit BookmarkOf(const std::string& url) : url_(url), normal_(normalAddress(url)) {}
    bool operator()(const Bookmark& b) const { return b.url == url_ || normalAddress(b.url) == normal_; }

private:
    // Refers to the caller's string, so the object must not outlive it; here it serves a single
    // search.
    const std::string& url_;
    std::string normal_;
};

}  // namespace

std::vector<Bookmark> Store::defaultBookmarks() {
    return {{Uuid::random(), "https://www.youtube.com/", "YouTube"},
            {Uuid::random(), "https://github.com/", "GitHub"},
            {Uuid::random(), "https://de.wikipedia.org/", "Wikipedia"}};
}

Store& Store::shared() {
    // Never deleted, so the timer callbacks can use it until the process ends. The constructor
    // must not call shared() itself, as that would re-enter this initialization.
    static Store* store = new Store(/*startTimers=*/true);
    return *store;
}

Store::Store(bool startTimers) {
    auto loadedSettings = Files::load<Settings>("settings.json", Settings::fromJson);
    settings.set(loadedSettings ? *loadedSettings : Settings::defaults());
    history.set(Files::load<std::vector<HistoryEntry>>("history.json", decode<std::vector<HistoryEntry>>)
                    .value_or(std::vector<HistoryEntry>{}));
    // The default bookmarks come in only when the load yields nothing; a list that was saved empty
    // stays empty.
    bookmarks.set(Files::load<std::vector<Bookmark>>("bookmarks.json", decode<std::vector<Bookmark>>)
                      .value_or(defaultBookmarks()));
    savedSettings = settings.get();

    if (startTimers) {
        // The timers act on the shared store and live as long as the process.
        g_timeout_add(15000, [](gpointer) -> gboolean {
            Store::shared().flush();
            return G_SOURCE_CONTINUE;
        }, nullptr);
        g_timeout_add(2000, [](gpointer) -> gboolean {
            Store::shared().saveSettingsIfChanged();
            return G_SOURCE_CONTINUE;
        }, nullptr);
    }
}

void Store::saveSettingsIfChanged() {
    // Compared by value: hibernateMinutes going from 20 to 30 and back between two ticks writes
    // nothing.
    if (settings.get() == savedSettings) return;
    savedSettings = settings.get();
    Files::save(savedSettings.toJson(), "settings.json");
}

void Store::flush() {
    saveSettingsIfChanged();
    if (historyDirty) {
        historyDirty = false;
        Files::save(encode(history.get()), "history.json");
    }
}

void Store::addHistory(const std::string& url, const std::string& title) {
    auto scheme = urlScheme(url);
    if (scheme != "http" && scheme != "https") return;
    const auto& list = history.get();
    // The newest entry is at the front. Visiting its address again adds no entry and keeps the old
    // date; a title that arrives late fills in the entry, and an empty one does not erase it.
    if (!list.empty() && sameAddress(list.front().url, url)) {
        if (!title.empty() && list.front().title != title)
            history.mutate([&](auto& h) { h.front().title = title; });
        historyDirty = true;
        return;
    }
    // A visit is always a change: no copy of the whole list for a comparison.
    history.mutate([&](auto& h) {
        h.insert(h.begin(), HistoryEntry{Uuid::random(), url, title, Date::now()});
        // With 5000 entries present the insert makes 5001, and the resize drops the last one.
        if (h.size() > historyLimit) h.resize(historyLimit);
    });
    historyDirty = true;
}

void Store::removeHistory(const HistoryEntry& entry) {
    history.modify([&](auto& h) { std::erase_if(h, [&](const auto& e) { return e.id == entry.id; }); });
    historyDirty = true;
}

void Store::clearHistory() {
    history.set({});
    // Set before flush(), which writes the history only when the flag is up. Flushing here keeps
    // the cleared entries from staying on disk until the next timer.
    historyDirty = true;
    flush();
}

void Store::toggleBookmark(const std::optional<std::string>& url, const std::string& title) {
    if (!url) return;
    const std::string& s = *url;
    auto& list = bookmarks.get();
    auto it = std::find_if(list.begin(), list.end(), BookmarkOf(s));
    if (it != list.end()) {
        // The iterator belongs to the list read above; an index also holds for the vector that
        // modify() hands in.
        auto index = it - list.begin();
        bookmarks.modify([&](auto& b) { b.erase(b.begin() + index); });
    } else {
        std::string shown = title;
        if (shown.empty()) shown = shownHost(urlHost(s));
        if (shown.empty()) shown = s;
        bookmarks.modify([&](auto& b) { b.push_back(Bookmark{Uuid::random(), s, shown}); });
    }
    writeBookmarks();
}

void Store::removeBookmark(const Bookmark& bookmark) {
    bookmarks.modify([&](auto& b) { std::erase_if(b, [&](const auto& e) { return e.id == bookmark.id; }); });
    writeBookmarks();
}

bool Store::isBookmarked(const std::optional<std::string>& url) const {
    if (!url) return false;
    const auto& list = bookmarks.get();
    return std::any_of(list.begin(), list.end(), BookmarkOf(*url));
}

// No dirty flag or timer covers bookmarks, so a method that changes them has to call this itself.
void Store::writeBookmarks() { Files::save(encode(bookmarks.get()), "bookmarks.json"); }

}  // namespace kv
