#include "ui/root_view.h"

#include "core/browser.h"
#include "ui/web_host.h"

namespace kv {

RootView::RootView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    set_name("root-view");
    auto* page = Gtk::make_managed<WebHost>(Browser::shared());
    pack_start(*page, Gtk::PACK_EXPAND_WIDGET);
    page->show();
}

}  // namespace kv
