/*
 * Lays out the sidebar from top to bottom: bookmark tiles, the scrolling tab list, the running
 * helpers and a footer of buttons. Two observers keep it current: a bookmark change rebuilds the
 * tiles at once, while tab changes are gathered into one idle call of updateTabs. That method
 * keeps existing tab rows where it can, using rows_ as the map from tab id to row, and leaves
 * creation and ordering to placeRows. Clicks act on the browser and store models, and the view
 * follows through the observers.
 */
#include "ui/sidebar/sidebar_view.h"

#include <glibmm/main.h>
#include <gtkmm/menu.h>
#include <gtkmm/separator.h>

#include "base/view_cut.h"
#include "core/store.h"
#include "ui/menu_model.h"
#include "ui/sidebar/running_helpers_view.h"
#include "ui/sidebar/tab_row.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"

namespace kv {

// The conversion goes through Glib::ustring because it handles UTF-8, so umlauts are raised as
// well.
Gtk::Label* SidebarView::header(const std::string& title) {
    auto* label = Gtk::make_managed<Gtk::Label>(Glib::ustring(title).uppercase());
    label->set_xalign(0);
    label->get_style_context()->add_class("section-heading");
    label->set_margin_start(8);
    label->set_margin_end(8);
    label->set_margin_top(4);
    label->set_margin_bottom(4);
    return label;
}

SidebarView::SidebarView(const WindowModels& models) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), models_(models) {
    set_name("sidebar");
    get_style_context()->add_class("sarvel");
    get_style_context()->add_class("sidebar");
    // The width is a minimum request; the height is left to the window.
    set_size_request(width, -1);

    auto* strip = Gtk::make_managed<Gtk::Box>();
    strip->set_size_request(-1, 40);
    pack_start(*strip, Gtk::PACK_SHRINK);

    // Bookmark tiles: four flexible columns, 6 px apart.
    grid_.set_column_homogeneous(true);
    grid_.set_column_spacing(6);
    grid_.set_row_spacing(6);
    grid_.set_margin_start(12);
    grid_.set_margin_end(12);
    grid_.set_margin_bottom(12);
    // Keeps the show_all_children at the end of the constructor from showing an empty grid;
    // updateBookmarks sets the visibility.
    grid_.set_no_show_all(true);
    pack_start(grid_, Gtk::PACK_SHRINK);

    // The tab list.
    list_.set_margin_start(8);
    list_.set_margin_end(8);
    pinnedSection_.pack_start(*header("Angeheftet"), Gtk::PACK_SHRINK);
    pinnedSection_.pack_start(pinnedRows_, Gtk::PACK_SHRINK);
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_size_request(-1, 10);
    pinnedSection_.pack_start(*gap, Gtk::PACK_SHRINK);
    // As with the grid, the heading must not appear without pinned tabs; updateTabs shows the
    // section when there are some.
    pinnedSection_.set_no_show_all(true);
    list_.pack_start(pinnedSection_, Gtk::PACK_SHRINK);

    auto* tabsHeading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    tabsHeading->pack_start(*header("Tabs"), Gtk::PACK_SHRINK);
    count_.get_style_context()->add_class("tab-count");
    count_.set_margin_end(6);
    tabsHeading->pack_end(count_, Gtk::PACK_SHRINK);
    list_.pack_start(*tabsHeading, Gtk::PACK_SHRINK);

    Style::hoverButton(newTab_, 0);
    newTab_.get_style_context()->add_class("new-tab");
    newTab_.set_can_focus(false);
    auto* newTabContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 9);
    newTabContent->set_margin_start(8);
    newTabContent->set_margin_end(8);
    newTabContent->set_size_request(-1, 30);
    auto* plus = Symbols::image("plus", 11);
    plus->set_size_request(16, -1);
    newTabContent->pack_start(*plus, Gtk::PACK_SHRINK);
    auto* newTabLabel = Gtk::make_managed<Gtk::Label>("Neuer Tab");
    newTabLabel->get_style_context()->add_class("new-tab-title");
    newTabContent->pack_start(*newTabLabel, Gtk::PACK_SHRINK);
    // The shortcut text comes from the main menu's entry, so the two cannot drift apart.
    auto* key = Gtk::make_managed<Gtk::Label>(MainMenu::keyTextOf("new-tab"));
    key->get_style_context()->add_class("new-tab-key");
    newTabContent->pack_end(*key, Gtk::PACK_SHRINK);
    newTab_.add(*newTabContent);
    newTab_.signal_clicked().connect([this] { WindowActions::openBlankTab(models_.browser, /*isPrivate=*/false); });
    list_.pack_start(newTab_, Gtk::PACK_SHRINK);
    list_.pack_start(normalRows_, Gtk::PACK_SHRINK);

    // Tab rows never scroll sideways; they have to fit the sidebar's width.
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.add(list_);
    // The one part that expands, so the list takes the spare height and the footer stays at the
    // bottom.
    pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

    pack_start(*Gtk::make_managed<RunningHelpersView>(models_.hub, models_.store), Gtk::PACK_SHRINK);

    // The footer under a hairline.
    auto* line = Gtk::make_managed<Gtk::Box>();
    line->get_style_context()->add_class("divider");
    line->set_size_request(-1, 1);
    pack_start(*line, Gtk::PACK_SHRINK);
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    footer->set_margin_start(8);
    footer->set_margin_end(8);
    footer->set_margin_top(8);
    footer->set_margin_bottom(8);
    // The footer handlers capture the browser by reference, so it must outlive the buttons.
    Browser& b = models_.browser;
    footer->pack_start(*footerButton("clock.arrow.circlepath", "Verlauf", "history",
                                     [&b] { WindowActions::showSheet(b, Browser::Sheet::history); }),
                       Gtk::PACK_SHRINK);
    footer->pack_start(*footerButton("person.2.crop.square.stack", "Helfer & Auslöser", "helpers",
                                     [&b] { WindowActions::showSheet(b, Browser::Sheet::helpers); }),
                       Gtk::PACK_SHRINK);
    footer->pack_start(*footerButton("key", "Passwörter", "passwords",
                                     [&b] { WindowActions::showSheet(b, Browser::Sheet::passwords); }),
                       Gtk::PACK_SHRINK);
    footer->pack_start(*footerButton("command", "Befehlspalette", "palette", [&b] { b.showPalette.set(true); }),
                       Gtk::PACK_SHRINK);
    // Packed from the end, which sets this button apart at the right edge.
    footer->pack_end(*footerButton("gearshape", "Einstellungen", "settings",
                                   [&b] { WindowActions::showSheet(b, Browser::Sheet::settings); }),
                     Gtk::PACK_SHRINK);
    pack_start(*footer, Gtk::PACK_SHRINK);
    show_all_children();

    // Connected after the layout is built. The two direct calls below do the first fill, so
    // nothing waits for a change or an idle turn.
    connections_.push_back(models_.store.bookmarks.observe([this] { updateBookmarks(); }));
    connections_.push_back(models_.browser.tabs.observe([this] { scheduleTabs(); }));
    updateBookmarks();
    updateTabs();
}

// The observers and the queued update capture this and must not run once the view is gone.
SidebarView::~SidebarView() {
    for (auto& c : connections_) c.disconnect();
    for (auto& c : pinConnections_) c.disconnect();
    pending_.disconnect();
}

// The tooltip joins the help text with the shortcut of the menu action named by keyAction. The
// button is also recorded in footer_, in the order of the calls.
Gtk::Button* SidebarView::footerButton(const char* symbol, const char* help, const char* keyAction,
                                       std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    Style::hoverButton(*button, 4);
    button->set_can_focus(false);
    auto* image = Symbols::image(symbol, 13);
    image->set_size_request(22, 20);
    image->get_style_context()->add_class("muted");
    button->set_image(*image);
    button->set_always_show_image(true);
    button->set_tooltip_text(std::string(help) + " (" + MainMenu::keyTextOf(keyAction) + ")");
    button->signal_clicked().connect(std::move(action));
    footer_.push_back(button);
    return button;
}

// Throws all tiles away and builds them anew, up to bookmarkLimit; bookmarks beyond that are not
// shown. Empty cells then fill the last row, so 6 tiles get 2 of them and 8 tiles get none.
void SidebarView::updateBookmarks() {
    for (auto* child : grid_.get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
    tiles_.clear();
    const auto& bookmarks = models_.store.bookmarks.get();
    for (std::size_t i = 0; i < bookmarks.size() && i < bookmarkLimit; ++i) {
        // A copy, because the handlers below need its values after the store's list has changed.
        const Bookmark bookmark = bookmarks[i];
        auto* tile = Gtk::make_managed<Gtk::Button>();
        Style::plainButton(*tile);
        tile->get_style_context()->add_class("bookmark-tile");
        tile->set_can_focus(false);
        tile->set_size_request(-1, 36);
        tile->set_hexpand(true);
        tile->set_tooltip_text(cutForView(bookmark.title));
        tile->add(*Gtk::make_managed<MonogramView>(bookmark.title, 20));
        tile->signal_clicked().connect([this, url = bookmark.url] { models_.browser.open(url, /*inNewTab=*/false); });
        // Its menu lives as long as the tile.
        auto* menu = Gtk::make_managed<Gtk::Menu>();
        auto* open = Gtk::make_managed<Gtk::MenuItem>("In neuem Tab öffnen");
        auto* remove = Gtk::make_managed<Gtk::MenuItem>("Lesezeichen entfernen");
        remove->get_style_context()->add_class("destructive");
        Browser& b = models_.browser;
        Store& s = models_.store;
        open->signal_activate().connect([&b, url = bookmark.url] {
            // Runs after the menu has finished its activation. The handler captures the browser
            // and the address, not the tile or this view, so it still works if the tiles are
            // rebuilt in between.
            Glib::signal_idle().connect_once([&b, url] { b.open(url, /*inNewTab=*/true); });
        });
        remove->signal_activate().connect([&s, bookmark] {
            // Removing the bookmark rebuilds the grid and destroys this tile with its menu, so it
            // waits until the menu's own signal has returned.
            Glib::signal_idle().connect_once([&s, bookmark] { s.removeBookmark(bookmark); });
        });
        menu->append(*open);
        menu->append(*remove);
        menu->show_all();
        menu->attach_to_widget(*tile);
        tile->signal_button_press_event().connect(
            [menu](GdkEventButton* event) {
                // Double and triple clicks arrive as other event types and are passed on, as are
                // the other mouse buttons.
                if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) return false;
                menu->popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
                return true;
            },
            false);
        // Tiles fill row by row: index 5 lands in column 1 of row 1, counted from 0.
        grid_.attach(*tile, int(i % 4), int(i / 4));
        tiles_.push_back(tile);
    }
    // Four columns always, also when the last row is not full.
    for (std::size_t i = tiles_.size(); i % 4 != 0; ++i)
        grid_.attach(*Gtk::make_managed<Gtk::Box>(), int(i % 4), int(i / 4));
    grid_.set_visible(!tiles_.empty());
    // Needed because the grid is marked no-show-all, so an outer show_all does not reach the new
    // tiles.
    grid_.show_all_children();
}

void SidebarView::scheduleTabs() {
    // Later in the same turn of the main loop: a drop handler or a menu action
    // may still run inside a row that the new list removes.
    if (pending_.connected()) return;
    // Returning false removes the idle source after one run, and the next change can queue a new
    // one.
    pending_ = Glib::signal_idle().connect([this] {
        updateTabs();
        return false;
    });
}

// Brings both sections in line with the browser's tabs in three steps: split the tabs by pinned
// state, destroy rows that no longer fit, then create and order the rest. The order matters,
// because placeRows takes any row it finds in rows_ to be in the right box already.
void SidebarView::updateTabs() {
    // This pass covers whatever a queued one would have done.
    pending_.disconnect();
    for (auto& c : pinConnections_) c.disconnect();
    pinConnections_.clear();

    std::vector<std::shared_ptr<BrowserTab>> pinned, normal;
    for (const auto& tab : models_.browser.tabs.get()) {
        (tab->pinned.get() ? pinned : normal).push_back(tab);
        // Pinning changes a tab and not the list of tabs, so the list's observer alone would miss
        // it.
        pinConnections_.push_back(tab->pinned.observe([this] { scheduleTabs(); }));
    }
    // Rows of tabs that went, or changed section, go; hover state goes with them.
    for (auto it = rows_.begin(); it != rows_.end();) {
        auto tab = models_.browser.tab(it->first);
        // The row's parent tells which section it was placed in, so no extra flag is kept.
        bool inPinned = it->second->get_parent() == &pinnedRows_;
        // A tab that was pinned or unpinned loses its row here and gets a new one in the other
        // box. Rows of unchanged tabs survive, along with their state.
        if (!tab || tab->pinned.get() != inPinned) {
            gtk_widget_destroy(GTK_WIDGET(it->second->gobj()));
            // erase returns the next entry, which keeps the loop valid while the map shrinks.
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    placeRows(pinnedRows_, pinned, true);
    placeRows(normalRows_, normal, false);
    pinnedSection_.set_visible(!pinned.empty());
    // The section is skipped by show_all, so its heading and rows are shown from here.
    if (!pinned.empty()) pinnedSection_.show_all_children();
    // Counts all open tabs, pinned ones included, although it stands beside the heading of the
    // other section.
    count_.set_text(std::to_string(models_.browser.tabs->size()));
}

// Makes the box's rows follow the order of tabs. Existing rows are reused and missing ones created
// at the end, then each is moved to its index. Rows of tabs not in the list must be gone
// beforehand, or they would collect at the end.
void SidebarView::placeRows(Gtk::Box& box, const std::vector<std::shared_ptr<BrowserTab>>& tabs, bool) {
    int position = 0;
    for (const auto& tab : tabs) {
        auto it = rows_.find(tab->id);
        TabRow* row = it != rows_.end() ? it->second : nullptr;
        if (!row) {
            row = Gtk::make_managed<TabRow>(models_, tab);
            rows_[tab->id] = row;
            box.pack_start(*row, Gtk::PACK_SHRINK);
            row->show();
        }
        // Positions are settled from the front: going from A, B, C to C, A, B moves C to 0, and A
        // and B then already stand at 1 and 2.
        box.reorder_child(*row, position++);
    }
}

// Reads the rows back from the box, so the result is in display order, which rows_ does not
// promise. The static_cast relies on the box holding nothing but TabRow widgets, as placeRows puts
// there.
std::vector<TabRow*> SidebarView::pinnedRows() const {
    std::vector<TabRow*> out;
    for (auto* child : const_cast<Gtk::Box&>(pinnedRows_).get_children()) out.push_back(static_cast<TabRow*>(child));
    return out;
}

std::vector<TabRow*> SidebarView::normalRows() const {
    std::vector<TabRow*> out;
    for (auto* child : const_cast<Gtk::Box&>(normalRows_).get_children()) out.push_back(static_cast<TabRow*>(child));
    return out;
}

}  // namespace kv
