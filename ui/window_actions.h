// The window's actions that several places offer (main menu, command
// palette, sidebar, tab rows, start page): each acts on the models it is
// given and looks the selected tab up when it runs.
#pragma once

#include <string>

#include "core/browser.h"

namespace kv {

class AgentHub;
class Store;

// The shared models a window acts on.
struct WindowModels {
    Browser& browser;
    Store& store;
    AgentHub& hub;
};

namespace WindowActions {

// The request the page summaries send to the panel's helper.
inline constexpr const char* summaryRequest = "Fasse diese Seite kurz zusammen.";

// A blank tab at the end of the list, selected and saved; then the address
// field is asked for the focus.
void openBlankTab(Browser& browser, bool isPrivate);
// Presents the sheet; nobody is notified when it is already shown.
void showSheet(Browser& browser, Browser::Sheet sheet);

void showAIPanel(Store& store);
void toggleAIPanel(Store& store);
// Shows the panel and sends the text to the panel's conversation.
void askPanel(const WindowModels& models, const std::string& text, bool includePage);

// The bookmark of the selected tab's address: added, or removed when set.
void toggleBookmarkOfSelected(Browser& browser, Store& store);
// Flips the selected tab's pin; the session is saved in any case.
void togglePinOfSelected(Browser& browser);
// Whether a tab may be put to sleep: it is awake, not shown, and no helper
// works in it (sleeping would drop its page in the middle of a turn).
bool maySleep(bool selected, bool claimed, bool awake);
// Puts every tab to sleep that may sleep, but for those whose page holds
// what the user typed or would ask before it is left.
void sleepBackgroundTabs(Browser& browser);
// Flips ad blocking and applies it to every awake tab, reloading it.
void toggleAdblock(Browser& browser, Store& store);

// These leave the selected tab's page: a page that asks first gets its
// question (BrowserTab::leaveAsking).
void reloadSelected(Browser& browser);
// The same, fetching every part of the page anew instead of from the cache.
void reloadSelectedBypassingCache(Browser& browser);
void goBackSelected(Browser& browser);
void goForwardSelected(Browser& browser);

// Page zoom of the selected tab's web view, within 0.3 … 3.0.
enum class Zoom { in, out, reset };
inline constexpr double minZoom = 0.3, maxZoom = 3.0, zoomStep = 0.1;
double zoomed(double factor, Zoom step);
void zoomSelected(Browser& browser, Zoom step);

}  // namespace WindowActions
}  // namespace kv
