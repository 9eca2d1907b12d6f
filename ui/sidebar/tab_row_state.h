// What a tab row of the sidebar shows and offers, derived from the tab, the
// selection and the conversation that drives the tab; and its actions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "agents/helper.h"
#include "core/browser.h"
#include "ui/window_actions.h"

namespace kv {

// The facts a row is drawn from.
struct TabRowFacts {
    bool selected = false;
    bool asleep = false;  // the tab has no web view
    bool isPrivate = false;
    bool pinned = false;
    bool hovered = false;
    bool claimed = false;               // a conversation has claimed the tab
    std::optional<Helper> driverHelper;  // the helper of that conversation, when the hub knows it

    static TabRowFacts of(const BrowserTab& tab, const Browser& browser, const AgentHub& hub, bool hovered);
};

struct TabRowLook {
    enum class TitleColor { text, muted, faint };
    enum class Mark { none, working, privateMask };
    enum class Background { clear, hover, selected };

    double iconOpacity = 1;
    bool titleMedium = false;  // else regular weight
    TitleColor titleColor = TitleColor::muted;
    Mark mark = Mark::none;
    double markHue = 0;       // working: the driver's helper colour
    std::string markTooltip;  // working: "<name> arbeitet hier"
    bool closeButton = false;
    Background background = Background::clear;
    bool selectionBar = false;

    static TabRowLook of(const TabRowFacts& facts);
};

// The row's context menu, entries in order; a divider has no title.
struct TabMenuEntry {
    enum class Id { pin, reload, duplicate, sleep, divider, summarize, closeOthers, close };
    Id id;
    std::string title;
    bool enabled = true;
    bool destructive = false;
};
std::vector<TabMenuEntry> tabMenu(const TabRowFacts& facts);

namespace TabRowActions {

// The tab id carried by a drop of plain texts, or nothing when the drop is
// refused: no text, or a first text that is no UUID.
std::optional<Uuid> droppedTabID(const std::vector<std::string>& texts);
// Handles a drop on the row of tab: moves the named tab in front of it.
// False when the drop is refused.
bool drop(Browser& browser, const BrowserTab& tab, const std::vector<std::string>& texts);

void run(TabMenuEntry::Id id, const WindowModels& models, const Browser::TabPtr& tab);

}  // namespace TabRowActions
}  // namespace kv
