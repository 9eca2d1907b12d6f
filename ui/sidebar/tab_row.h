// One row of the sidebar's tab list: icon, title, working or private mark
// and close button; selects on click, reorders by dragging, offers the
// tab's menu on a right click.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>

#include <memory>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "ui/pointer_hover.h"
#include "ui/sidebar/tab_row_state.h"

namespace kv {

class TabIconView;

class TabRow : public Gtk::EventBox {
public:
    static constexpr int height = 32;

    TabRow(const WindowModels& models, std::shared_ptr<BrowserTab> tab);
    ~TabRow() override;

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    const TabRowLook& look() const { return look_; }
    Gtk::Button& closeButton() { return close_; }
    Gtk::Label& title() { return title_; }
    // The context menu as it would open now.
    std::unique_ptr<Gtk::Menu> makeMenu();
    // A drop of plain texts on the row; false when refused.
    bool dropTexts(const std::vector<std::string>& texts);

private:
    void update();
    void watchDriver();
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    bool on_button_press_event(GdkEventButton* event) override;
    void on_drag_data_get(const Glib::RefPtr<Gdk::DragContext>& context, Gtk::SelectionData& data, guint info,
                          guint time) override;
    void on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                               const Gtk::SelectionData& data, guint info, guint time) override;

    WindowModels models_;
    std::shared_ptr<BrowserTab> tab_;
    bool hover_ = false;
    std::unique_ptr<PointerHover> hoverWatch_;
    TabRowLook look_;
    Gtk::Box content_{Gtk::ORIENTATION_HORIZONTAL, 9};
    TabIconView* icon_ = nullptr;
    Gtk::Label title_;
    Gtk::Box markSlot_;
    Gtk::Button close_;
    std::unique_ptr<Gtk::Menu> menu_;
    std::vector<sigc::connection> connections_, driverConnections_;
};

}  // namespace kv
