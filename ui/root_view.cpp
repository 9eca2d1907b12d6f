#include "ui/root_view.h"

namespace kv {

RootView::RootView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    set_name("root-view");
}

}  // namespace kv
