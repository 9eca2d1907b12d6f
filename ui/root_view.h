// The main window's content: the sidebar column, the toolbar over the page
// area, and the assistant panel sliding in while it is switched on; over it
// all the command palette, and the sheet the window model names.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <memory>
#include <vector>

#include <sigc++/connection.h>

#include "ui/column_row.h"
#include "ui/width_limit.h"

namespace kv {

class AIPanel;
class AgentHub;
class Browser;
class ContentArea;
class Downloads;
class SheetHost;
class Store;
class ToolbarView;

class RootView : public Gtk::Overlay {
public:
    static constexpr int sidebarWidth = 238;
    static constexpr int panelWidth = 392;
    // The panel gives up width down to this once the page column beside it
    // is down to room for an address: the sidebar, the toolbar with a badge
    // and a login key, and the narrowest panel still fit the window's least
    // width.
    static constexpr int panelLeastWidth = 200;
    static constexpr unsigned panelSlideMs = 280;

    RootView(Browser& browser, Store& store, AgentHub& hub, Downloads& downloads);
    ~RootView() override;

    ContentArea& contentArea() { return *content_; }
    Gtk::Widget& sidebar() { return *sidebar_; }
    Gtk::Widget& column() { return column_; }
    ToolbarView& toolbar() { return *toolbar_; }
    // The assistant panel while it is shown (also while it slides out), else null.
    AIPanel* panel() { return panel_; }
    Gtk::Revealer& panelColumn() { return panelRevealer_; }
    // The palette while it lies over the window, else null.
    Gtk::Widget* palette() { return palette_; }

private:
    void updatePanel();
    void updatePalette();

    Browser& browser_;
    Store& store_;
    AgentHub& hub_;
    Downloads& downloads_;
    // Width goes first to the page column, up to the toolbar's natural width
    // (room for an address), then to the panel, then again to the page.
    ColumnRow row_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Widget* sidebar_ = nullptr;
    ContentArea* content_ = nullptr;
    ToolbarView* toolbar_ = nullptr;
    Gtk::Revealer panelRevealer_;
    // The panel's column asks for its width and gives some of it up when the
    // window is too narrow for the page column beside it.
    WidthLimit panelRow_{panelWidth + 1, panelLeastWidth + 1};
    WidthLimit sidebarColumn_{sidebarWidth};
    AIPanel* panel_ = nullptr;
    Gtk::Widget* palette_ = nullptr;
    // A focus request made just before the panel was switched on, in the
    // same action, which the new panel takes over.
    bool focusPending_ = false;
    sigc::connection pendingEnd_;
    std::unique_ptr<SheetHost> sheets_;
    std::vector<sigc::connection> connections_;
};

}  // namespace kv
