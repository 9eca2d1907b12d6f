/*
 * Puts together a bar of warning icon, wrapped text and close button; a click only runs the given
 * callback, so taking the notice away is the owner's task.
 */
#include "ui/refused_tab_notice.h"

#include "core/web_view_room.h"
#include "ui/theme/symbols.h"

namespace kv {

RefusedTabNotice::RefusedTabNotice(std::function<void()> close) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10) {
    set_name("refused-tab-notice");
    get_style_context()->add_class("floating-bar");
    get_style_context()->add_class("save-banner");

    pack_start(*Symbols::image("exclamationmark.triangle.fill", 16), Gtk::PACK_SHRINK);
    text_.set_text(WebViewRoom::refusal());
    text_.set_line_wrap(true);
    // Limits the natural width, so that a long text wraps instead of stretching the bar.
    text_.set_max_width_chars(70);
    text_.set_xalign(0);
    text_.get_style_context()->add_class("banner-title");
    pack_start(text_, Gtk::PACK_SHRINK);

    close_.get_style_context()->add_class("banner-button");
    close_.set_valign(Gtk::ALIGN_CENTER);
    pack_start(close_, Gtk::PACK_SHRINK);
    close_.signal_clicked().connect(std::move(close));
    show_all_children();
}

}  // namespace kv
