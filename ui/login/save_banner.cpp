/*
 * Builds a bar with an icon, two lines of text and two buttons, and hands each click to
 * OfferedLogin together with the browser. The banner never hides itself: a click at most changes
 * the browser's savePrompt, and taking the bar away is left to whoever shows it.
 */
#include "ui/login/save_banner.h"

#include <gtkmm/label.h>

#include "ui/login/offered_login.h"
#include "ui/theme/symbols.h"

namespace kv {

SaveBanner::SaveBanner(Browser& browser, Passwords& passwords, SavePrompt prompt)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10), browser_(browser), passwords_(passwords), prompt_(std::move(prompt)) {
    set_name("save-banner");
    get_style_context()->add_class("floating-bar");
    get_style_context()->add_class("save-banner");

    auto* key = Symbols::image("key.fill", 16);
    key->get_style_context()->add_class("noxel-light");
    pack_start(*key, Gtk::PACK_SHRINK);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 1);
    texts->set_valign(Gtk::ALIGN_CENTER);
    // The host stands inside the sentence and the label is shortened in its middle, so the opening
    // words and the closing "speichern?" stay readable.
    auto* title = Gtk::make_managed<Gtk::Label>("Passwort für " + prompt_.host + " speichern?");
    title->get_style_context()->add_class("banner-title");
    auto* user = Gtk::make_managed<Gtk::Label>(prompt_.username.empty() ? "ohne Benutzername" : prompt_.username);
    user->get_style_context()->add_class("banner-user");
    // Long names shorten, so that the buttons stay whole in a narrow page area.
    title->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    user->set_ellipsize(Pango::ELLIPSIZE_END);
    for (auto* l : {title, user}) {
        l->set_xalign(0);
        texts->pack_start(*l, Gtk::PACK_SHRINK);
    }
    pack_start(*texts, Gtk::PACK_SHRINK);

    save_.get_style_context()->add_class("suggested-action");
    save_.get_style_context()->add_class("banner-button");
    dismiss_.get_style_context()->add_class("banner-button");
    save_.set_valign(Gtk::ALIGN_CENTER);
    dismiss_.set_valign(Gtk::ALIGN_CENTER);
    pack_start(save_, Gtk::PACK_SHRINK);
    pack_start(dismiss_, Gtk::PACK_SHRINK);

    // The prompt is copied into the coroutine, so a save still waiting does not depend on this
    // banner. The browser and the password store go in by reference and must outlive it.
    save_.signal_clicked().connect([this] { spawn(OfferedLogin::save(browser_, passwords_, prompt_)); });
    dismiss_.signal_clicked().connect([this] { OfferedLogin::dismiss(browser_); });
    show_all_children();
}

}  // namespace kv
