// What a tab without an address shows: the logo, one field that opens,
// searches or asks the panel's helper, the favourite bookmarks and a card
// per helper.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/scrolledwindow.h>

#include <vector>

#include <sigc++/connection.h>

#include "ui/placeholder_field.h"
#include "ui/width_limit.h"
#include "ui/window_actions.h"

namespace kv {

class StartPage : public Gtk::ScrolledWindow {
public:
    static constexpr std::size_t bookmarkTiles = 10;
    static constexpr int fieldWidth = 560;

    explicit StartPage(const WindowModels& models);
    ~StartPage() override;

    Gtk::Entry& field() { return field_.entry(); }
    // Runs the field's text (Return).
    void submit();
    const std::vector<Gtk::Button*>& bookmarkButtons() const { return tiles_; }
    const std::vector<Gtk::Button*>& helperCards() const { return cards_; }

private:
    void on_map() override;
    void updateBookmarks();
    void updateHelpers();

    WindowModels models_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 28};
    WidthLimit fieldBox_{fieldWidth};
    PlaceholderField field_{"Suchen, Adresse eingeben – oder mit ? einen Helfer fragen"};
    Gtk::FlowBox grid_;
    Gtk::Box cardsRow_{Gtk::ORIENTATION_HORIZONTAL, 12};
    std::vector<Gtk::Button*> tiles_, cards_;
    std::vector<sigc::connection> connections_;
    bool focusedOnce_ = false;
};

}  // namespace kv
