// The command palette over the whole window: a search field on a floating
// card over a dimmed layer, and the rows for what was typed.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/scrolledwindow.h>

#include <vector>

#include <sigc++/connection.h>

#include "ui/palette/palette_results.h"
#include "ui/placeholder_field.h"

namespace kv {

class PaletteView : public Gtk::EventBox {
public:
    static constexpr int cardWidth = 640;
    static constexpr int cardTop = 90;
    static constexpr int listMaxHeight = 420;
    static constexpr int rowHeight = 42;

    explicit PaletteView(const WindowModels& models);
    ~PaletteView() override;

    Gtk::Entry& field() { return field_.entry(); }
    long index() const { return index_; }
    const std::vector<PaletteItem>& items() const { return items_; }
    const std::vector<Gtk::Button*>& rowButtons() const { return rows_; }
    Gtk::ScrolledWindow& list() { return scroller_; }
    Gtk::Widget& card() { return card_; }

private:
    void on_map() override;
    bool on_button_press_event(GdkEventButton* event) override;
    bool fieldKey(GdkEventKey* event);
    void scheduleRefresh();
    // The rows also follow each listed tab's title and address, and the
    // helper of the panel's conversation.
    void watchTabs();
    void watchPanelHelper();
    void refresh();
    void setIndex(long index);
    void scrollToIndex();
    Gtk::Widget* iconFor(const PaletteIcon& icon);

    WindowModels models_;
    Gtk::Box card_{Gtk::ORIENTATION_VERTICAL, 0};
    PlaceholderField field_{"Tab, Lesezeichen, Verlauf, Befehl – oder ?Frage an den Helfer"};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box rowsBox_{Gtk::ORIENTATION_VERTICAL, 2};
    std::vector<PaletteItem> items_;
    std::vector<Gtk::Button*> rows_;
    long index_ = 0;
    bool focusedOnce_ = false;
    std::vector<sigc::connection> connections_, tabConnections_;
    sigc::connection pending_, panelHelper_;
};

}  // namespace kv
