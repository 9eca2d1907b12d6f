// The main window's content.
#pragma once

#include <gtkmm/box.h>

namespace kv {

class RootView : public Gtk::Box {
public:
    RootView();
};

}  // namespace kv
