/*
 * Mirrors the open dialog of the selected tab as a card over the page. A change of selection or of
 * the tab list moves the one dialog subscription to the tab now shown, and each change of that
 * tab's dialog refills or hides the card. Buttons, Enter and Escape all end in one answer handed
 * to the tab; the card hides only when the tab's dialog changes in turn.
 */
#include "ui/page_dialog_view.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/window.h>

#include "core/browser.h"

namespace kv {

PageDialogView::PageDialogView(Browser& browser) : browser_(browser) {
    set_name("page-dialog");
    get_style_context()->add_class("page-dialog-shade");
    // The page under it waits for the answer: clicks into it go nowhere.
    set_visible_window(true);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::SCROLL_MASK);
    signal_button_press_event().connect([](GdkEventButton*) { return true; });
    signal_scroll_event().connect([](GdkEventScroll*) { return true; });
    set_halign(Gtk::ALIGN_FILL);
    set_valign(Gtk::ALIGN_FILL);
    // A show_all() on the window must not reveal an empty card; only update() shows the view.
    set_no_show_all(true);

    card_.get_style_context()->add_class("page-dialog-card");
    card_.set_size_request(380, -1);
    card_.set_halign(Gtk::ALIGN_CENTER);
    card_.set_valign(Gtk::ALIGN_START);
    card_.set_margin_top(40);
    // Read as the alert it is.
    atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(card_.gobj())), ATK_ROLE_ALERT);

    for (auto* label : {&title_, &message_}) {
        label->set_xalign(0);
        label->set_line_wrap(true);
        label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        label->set_max_width_chars(52);
        card_.pack_start(*label, Gtk::PACK_SHRINK);
    }
    title_.get_style_context()->add_class("dialog-title");
    message_.get_style_context()->add_class("dialog-message");
    entry_.set_size_request(260, 24);
    entry_.set_halign(Gtk::ALIGN_START);
    entry_.signal_activate().connect([this] { answer(true); });
    card_.pack_start(entry_, Gtk::PACK_SHRINK);
    card_.pack_start(stop_, Gtk::PACK_SHRINK);

    buttons_.set_halign(Gtk::ALIGN_END);
    ok_.get_style_context()->add_class("suggested-action");
    buttons_.pack_start(ok_, Gtk::PACK_SHRINK);
    buttons_.pack_start(cancel_, Gtk::PACK_SHRINK);
    ok_.signal_clicked().connect([this] { answer(true); });
    cancel_.signal_clicked().connect([this] { answer(false); });
    card_.pack_start(buttons_, Gtk::PACK_SHRINK);
    card_.signal_key_press_event().connect(sigc::mem_fun(*this, &PageDialogView::key), false);
    add(card_);
    // update() calls plain show() on the view alone, so the children have to be visible
    // beforehand.
    card_.show_all();

    // Either value can change which tab is selected; repeated calls cost little, as an unchanged
    // tab returns at once.
    connections_.push_back(browser_.selectedID.observe([this] { watchSelectedTab(); }));
    connections_.push_back(browser_.tabs.observe([this] { watchSelectedTab(); }));
    watchSelectedTab();
}

PageDialogView::~PageDialogView() {
    // The slots capture this but hang on the browser and the tab, so they must be cut before the
    // view goes.
    for (auto& c : connections_) c.disconnect();
    dialogConnection_.disconnect();
}

void PageDialogView::watchSelectedTab() {
    auto tab = browser_.selected();
    if (tab == tab_) return;
    dialogConnection_.disconnect();
    tab_ = tab;
    shown_.reset();  // the dialog of the tab returned to is shown afresh
    if (tab_) dialogConnection_ = tab_->openDialog.observe([this] { update(); });
    update();
}

void PageDialogView::update() {
    std::optional<OpenPageDialog> dialog;
    // The question before a page is left is the user's own close, asked in a window of its own.
    if (tab_ && tab_->openDialog.get() && tab_->openDialog.get()->kind != PageDialog::Kind::leave)
        dialog = tab_->openDialog.get();
    // Visibility counts too: after a switch from a tab with a dialog to one without, both
    // optionals are empty while the old card still shows, and it must be hidden.
    if (dialog == shown_ && get_visible() == dialog.has_value()) return;
    shown_ = dialog;
    if (!dialog) {
        auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
        Gtk::Widget* focus = window ? window->get_focus() : nullptr;
        // Asked before hide(), since hiding takes the focus off the card. Focus held elsewhere,
        // say in another part of the window, is left alone.
        const bool focused = focus && focus->is_ancestor(card_);
        hide();
        // The keys go back to the page, as after any dialog.
        if (focused && tab_ && tab_->webView()) gtk_widget_grab_focus(GTK_WIDGET(tab_->webView()));
        return;
    }
    const bool prompt = dialog->kind == PageDialog::Kind::prompt;
    title_.set_text(dialog->title);
    message_.set_text(prompt ? "" : dialog->text);
    message_.set_visible(!message_.get_text().empty());
    entry_.set_text(dialog->defaultText);
    entry_.set_visible(prompt);
    // The widgets are reused, so a tick from the previous dialog would otherwise carry over.
    stop_.set_active(false);
    stop_.set_visible(dialog->offersStop);
    cancel_.set_visible(dialog->kind != PageDialog::Kind::alert);
    show();
    if (prompt) entry_.grab_focus();
    else ok_.grab_focus();
}

void PageDialogView::answer(bool confirmed) {
    if (!tab_ || !shown_) return;
    PageDialogAnswer a;
    a.confirmed = confirmed;
    if (confirmed && shown_->kind == PageDialog::Kind::prompt) a.text = entry_.get_text();
    // The tick counts only where the choice was offered, and on cancelling as well as confirming.
    a.stopDialogs = stop_.get_visible() && stop_.get_active();
    tab_->answerDialog(a);  // the tab's dialog closes, and this view with it
}

bool PageDialogView::key(GdkEventKey* event) {
    // Only plain Escape cancels. Caps Lock and Num Lock are not in the mask and do not matter;
    // with Ctrl, Shift or Alt held the key travels on.
    if (event->keyval != GDK_KEY_Escape || (event->state & gtk_accelerator_get_default_mod_mask())) return false;
    answer(false);
    return true;
}

}  // namespace kv
