#include "ui/find_bar.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/window.h>

#include "core/browser.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"

namespace kv {
namespace {

void symbolButton(Gtk::Button& button, const char* symbol) {
    button.set_image(*Symbols::image(symbol, 14));
    button.set_always_show_image(true);
    button.set_can_focus(false);
    Style::hoverButton(button, 4);
}

}  // namespace

FindBar::FindBar(Browser& browser) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), browser_(browser) {
    set_name("find-bar");
    get_style_context()->add_class("floating-bar");
    get_style_context()->add_class("find-bar");

    auto* glass = Symbols::image("magnifyingglass", 14);
    glass->get_style_context()->add_class("muted");
    pack_start(*glass, Gtk::PACK_SHRINK);

    field_.set_size_request(220, -1);
    field().set_text(browser_.findText.get());
    pack_start(field_, Gtk::PACK_SHRINK);

    symbolButton(previous_, "chevron.up");
    symbolButton(next_, "chevron.down");
    symbolButton(close_, "xmark");
    for (auto* b : {&previous_, &next_, &close_}) pack_start(*b, Gtk::PACK_SHRINK);

    field().signal_changed().connect([this] { textEdited(); });
    field().signal_activate().connect([this] { search(false); });
    previous_.signal_clicked().connect([this] { search(true); });
    next_.signal_clicked().connect([this] { search(false); });
    close_.signal_clicked().connect([this] { browser_.showFind.set(false); });
    // Every change of the search text searches, wherever it comes from; the
    // text found when the bar appears searches nothing.
    textConnection_ = browser_.findText.observe([this] { modelChanged(); });
    show_all_children();
}

FindBar::~FindBar() {
    textConnection_.disconnect();
    keyConnection_.disconnect();
    // Closing the bar ends the search: the page's match highlights go, the
    // last match stays selected.
    if (auto tab = searched_.lock())
        if (WebKitWebView* view = tab->webView()) webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view));
}

void FindBar::on_map() {
    Gtk::Box::on_map();
    // Escape closes the bar wherever the focus is in the window, before the
    // page sees the key.
    keyConnection_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()))
        keyConnection_ = window->signal_key_press_event().connect(sigc::mem_fun(*this, &FindBar::windowKey), false);
    if (focusedOnce_) return;
    focusedOnce_ = true;
    field().grab_focus();
    field().set_position(-1);
}

void FindBar::on_unmap() {
    keyConnection_.disconnect();
    Gtk::Box::on_unmap();
}

bool FindBar::windowKey(GdkEventKey* event) {
    if (event->keyval != GDK_KEY_Escape || (event->state & gtk_accelerator_get_default_mod_mask())) return false;
    if (browser_.showPalette.get()) return false;  // the palette over it takes its own Escape
    browser_.showFind.set(false);
    return true;
}

void FindBar::textEdited() { browser_.findText.set(field().get_text()); }

void FindBar::modelChanged() {
    if (field().get_text().raw() != browser_.findText.get()) field().set_text(browser_.findText.get());
    search(false);
}

void FindBar::search(bool backwards) {
    if (auto tab = browser_.selected()) searched_ = tab;
    browser_.find(backwards);
}

}  // namespace kv
