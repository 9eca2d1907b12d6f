// The window model: the tabs in display order, the selection, and the
// window-wide interface state that menus, toolbar, palette, find bar and
// sheets share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/observed.h"
#include "base/uuid.h"
#include "core/tab.h"

namespace kv {

class Store;

// A login captured from a submitted form, waiting for the user's decision.
struct SavePrompt {
    std::string host;
    std::string username;
    std::string password;
    bool operator==(const SavePrompt&) const = default;
};

class Browser {
public:
    enum class Sheet { helpers, history, settings, passwords };
    static std::string_view rawValue(Sheet sheet);
    static std::optional<Sheet> sheetFromRaw(std::string_view raw);

    using TabPtr = std::shared_ptr<BrowserTab>;
    using TabList = std::vector<TabPtr>;

    static constexpr unsigned sleepTimerSeconds = 60;

    // The window model of the process, made on first use with its sleep timer.
    static Browser& shared();

    // A window model on a store; tests make their own, without the timer.
    explicit Browser(Store& store, bool startSleepTimer = false);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    Observed<TabList> tabs;  // compared by identity
    Observed<std::optional<Uuid>> selectedID;
    Observed<bool> showPalette;
    Observed<bool> showFind;
    Observed<std::string> findText;
    Observed<std::optional<Sheet>> sheet;
    Observed<std::int64_t> focusAddressBar;
    Observed<std::optional<SavePrompt>> savePrompt;
    // Raised by one each time a tab is refused its page because the process
    // is short of file handles (WebViewRoom); the window tells the user.
    Observed<std::int64_t> refusedTabs;

    TabPtr selected() const;
    TabPtr tab(const Uuid& id) const;
    // The tab whose model id (first six characters, lower case) is shortId.
    TabPtr tabByShortId(std::string_view shortId) const;

    // Null when a tab with an address is refused for want of file handles.
    TabPtr newTab(std::optional<std::string> url, bool select, const TabPtr& after, bool isPrivate,
                  WebViewConfigurationPtr configuration);
    // The text the user typed or chose; in the selected tab, its page may
    // ask before it is left (BrowserTab::leaveAsking).
    void open(const std::string& text, bool inNewTab);
    // A tab could not get its web view for want of file handles.
    void refuseTab();
    void select(const TabPtr& tab);
    void close(const TabPtr& tab);
    // The user closes the tab: its page may ask before it is left, and the
    // tab closes once the page or the user agrees (BrowserTab::askToClose).
    void closeAsking(const TabPtr& tab);
    void closeSelected();
    void cycle(int step);
    void selectIndex(std::int64_t position);
    void move(const Uuid& id, const Uuid& before);
    void find(bool backwards);

    // The tab session file.
    static constexpr const char* sessionFile = "session.json";
    void saveSession();
    void restoreSession();
    void openExternal(const std::vector<std::string>& urls);
    // At quit: ends every tab's web process at once, so that none stuck in
    // a page's loop outlives the program.
    void endWebProcesses();

    // Idle-tab sleeping: called by the 60-second timer. Tabs whose page must
    // first say whether it plays media go to sleep when the answer arrives,
    // or when the page has not answered in time; a tab is asked once at a time.
    // A page that holds text typed into it, or would ask before it is left,
    // stays awake.
    void sleepIdleTabs();
    // How many tabs would lose what the user gave their pages if they were
    // left now (BrowserTab::wouldLoseInput); answered once every page has.
    void countTabsLosingInput(std::function<void(int)> answer);
    // Checks of sleepIdleTabs still waiting for a page's answer.
    int pendingSleepChecks() const { return int(sleepChecks_.size()); }
    // For tests of the running program: the timer fires every so many
    // seconds, and a minute of the idle time lasts as long.
    void setSleepClock(unsigned seconds);

    Store& store() const { return store_; }

private:
    void adopt(const TabPtr& tab);
    void finishSleepCheck(const Uuid& id, const std::weak_ptr<BrowserTab>& tab, WebKitWebView* view, bool keepAwake);

    Store& store_;
    guint sleepTimer_ = 0;
    double secondsPerMinute_ = 60;
    std::set<Uuid> sleepChecks_;  // the tabs whose page is being asked
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The session file's records.
struct SavedTab {
    Uuid id;
    std::optional<std::string> url;
    std::string title;
    bool pinned = false;
    static SavedTab fromJson(const Json& j);
    Json toJson() const;
};

struct SavedSession {
    std::vector<SavedTab> tabs;
    std::optional<Uuid> selected;
    static SavedSession fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace kv
