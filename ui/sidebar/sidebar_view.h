// The window's left column: bookmark tiles, the pinned and the other tabs,
// the helpers at work and the footer buttons.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>
#include <vector>

#include <sigc++/connection.h>

#include "ui/window_actions.h"

namespace kv {

class TabRow;

class SidebarView : public Gtk::Box {
public:
    static constexpr int width = 238;
    static constexpr std::size_t bookmarkLimit = 8;

    explicit SidebarView(const WindowModels& models);
    ~SidebarView() override;

    // The rows in list order: pinned section first, then the others.
    std::vector<TabRow*> pinnedRows() const;
    std::vector<TabRow*> normalRows() const;
    const std::vector<Gtk::Button*>& bookmarkTiles() const { return tiles_; }
    const std::vector<Gtk::Button*>& footerButtons() const { return footer_; }
    Gtk::Button& newTabButton() { return newTab_; }
    Gtk::Label& tabCount() { return count_; }

    // A section heading: the title upper-cased.
    static Gtk::Label* header(const std::string& title);

private:
    Gtk::Button* footerButton(const char* symbol, const char* help, const char* keyAction, std::function<void()> action);
    void updateBookmarks();
    void scheduleTabs();
    void updateTabs();
    void placeRows(Gtk::Box& box, const std::vector<std::shared_ptr<BrowserTab>>& tabs, bool pinned);

    WindowModels models_;
    Gtk::Grid grid_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Box pinnedSection_{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Box pinnedRows_{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Box normalRows_{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label count_;
    Gtk::Button newTab_;
    std::vector<Gtk::Button*> tiles_, footer_;
    std::map<Uuid, TabRow*> rows_;
    std::vector<sigc::connection> connections_, pinConnections_;
    sigc::connection pending_;
};

}  // namespace kv
