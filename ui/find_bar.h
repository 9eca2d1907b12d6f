// The floating bar over the page for finding text in it: it edits the
// window model's search text and asks the window model to search.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <memory>

#include <sigc++/connection.h>

#include "ui/placeholder_field.h"

namespace kv {

class Browser;
class BrowserTab;

class FindBar : public Gtk::Box {
public:
    explicit FindBar(Browser& browser);
    ~FindBar() override;

    Gtk::Entry& field() { return field_.entry(); }

private:
    void on_map() override;
    void on_unmap() override;
    bool windowKey(GdkEventKey* event);
    void textEdited();
    void modelChanged();
    void search(bool backwards);

    Browser& browser_;
    PlaceholderField field_{"Auf der Seite suchen"};
    Gtk::Button previous_, next_, close_;
    sigc::connection textConnection_, keyConnection_;
    // The tab whose page was searched last: closing the bar takes the
    // highlights off it, even when another tab is selected by then.
    std::weak_ptr<BrowserTab> searched_;
    bool focusedOnce_ = false;
};

}  // namespace kv
