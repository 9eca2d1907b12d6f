// A page's alert, confirm or prompt in the page area of its tab: over the
// page while the tab is the one shown, back when the user returns to it.
// The rest of the window stays free, so a page that asks again and again
// cannot hold it: the user goes to another tab or closes this one, and its
// dialog goes with it.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <vector>

#include <sigc++/connection.h>

#include "core/tab.h"

namespace kv {

class Browser;

class PageDialogView : public Gtk::EventBox {
public:
    explicit PageDialogView(Browser& browser);
    ~PageDialogView() override;

    // Offered from a page's second dialog in quick succession.
    static constexpr const char* stopOffer = "Keine weiteren Dialoge dieser Seite zeigen";

private:
    void watchSelectedTab();
    void update();
    void answer(bool confirmed);
    bool key(GdkEventKey* event);

    Browser& browser_;
    std::shared_ptr<BrowserTab> tab_;
    std::optional<OpenPageDialog> shown_;
    Gtk::Box card_{Gtk::ORIENTATION_VERTICAL, 10};
    Gtk::Label title_, message_;
    Gtk::Entry entry_;
    Gtk::CheckButton stop_{stopOffer};
    Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button ok_{"OK"}, cancel_{"Abbrechen"};
    std::vector<sigc::connection> connections_;
    sigc::connection dialogConnection_;
};

}  // namespace kv
