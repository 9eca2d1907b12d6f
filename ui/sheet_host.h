// Presents the sheet the window model names, as a modal window over the main
// window; closing it by any means sets the model's sheet back to none.
#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>

#include <sigc++/connection.h>

#include "core/browser.h"

namespace kv {

class SheetHost {
public:
    SheetHost(Browser& browser, Gtk::Widget& anchor);
    ~SheetHost();

    // The sheet's window while one is presented.
    Gtk::Window* window() { return window_.get(); }

private:
    void update();
    void close();

    Browser& browser_;
    Gtk::Widget& anchor_;
    std::unique_ptr<Gtk::Window> window_;
    std::optional<Browser::Sheet> shown_;
    sigc::connection connection_;
};

}  // namespace kv
