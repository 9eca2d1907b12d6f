// The store: settings, history and bookmarks with their files and timers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/observed.h"
#include "core/settings.h"

namespace kv {

struct HistoryEntry {
    Uuid id;
    std::string url;
    std::string title;
    Date date;

    static HistoryEntry fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const HistoryEntry&) const = default;
};

struct Bookmark {
    Uuid id;
    std::string url;
    std::string title;

    static Bookmark fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const Bookmark&) const = default;
};

class Store {
public:
    static constexpr std::size_t historyLimit = 5000;

    // The one store of the process, made on first use (with its timers).
    static Store& shared();

    // Loads the files of the data folder; writes nothing. Tests make their own.
    explicit Store(bool startTimers = false);
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    Observed<Settings> settings;
    Observed<std::vector<HistoryEntry>> history;
    Observed<std::vector<Bookmark>> bookmarks;
    bool historyDirty = false;
    Settings savedSettings;

    // Writes "settings.json" when the settings changed since last load or write.
    void saveSettingsIfChanged();
    // Settings if changed, then the history if dirty.
    void flush();

    // Addresses are looked up by their normal form (sameAddress), however
    // they were written; the lists keep them as they were given.
    void addHistory(const std::string& url, const std::string& title);
    void removeHistory(const HistoryEntry& entry);
    void clearHistory();
    void toggleBookmark(const std::optional<std::string>& url, const std::string& title);
    void removeBookmark(const Bookmark& bookmark);
    bool isBookmarked(const std::optional<std::string>& url) const;

    static std::vector<Bookmark> defaultBookmarks();

    // Turns typed text into an address: a file path, a URL of a web or file
    // scheme, a bare host, else a search with the chosen engine. Nothing only
    // for blank text.
    std::optional<std::string> resolve(std::string_view text) const;

private:
    void writeBookmarks();
};

}  // namespace kv
