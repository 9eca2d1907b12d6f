#include "ui/address_field.h"

#include <gtkmm/window.h>

#include "base/view_cut.h"
#include "core/browser.h"
#include "ui/markdown/inline_markup.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"
#include "ui/toolbar_state.h"

namespace kv {

AddressField::AddressField(Browser& browser) : browser_(browser) {
    set_name("address-field");
    set_visible_window(false);
    set_hexpand(true);
    set_valign(Gtk::ALIGN_CENTER);
    row_.get_style_context()->add_class("address-field");
    row_.set_size_request(-1, 30);
    badge_.set_no_show_all(true);
    row_.pack_start(badge_, Gtk::PACK_SHRINK);

    entry_.set_placeholder_text("Suchen oder Adresse eingeben");
    entry_.set_has_frame(false);
    entry_.set_hexpand(true);
    // In a narrow window as narrow as the short address's "…"; where there is
    // room it asks for about twenty-five characters, which the assistant
    // panel gives up its width for before the field gives up its own.
    entry_.set_width_chars(2);
    entry_.set_max_width_chars(25);
    entry_.set_valign(Gtk::ALIGN_CENTER);
    layer_.add(entry_);
    display_.get_style_context()->add_class("display");
    display_.set_halign(Gtk::ALIGN_START);
    display_.set_ellipsize(Pango::ELLIPSIZE_END);
    display_.set_single_line_mode(true);
    display_.set_no_show_all(true);
    layer_.add_overlay(display_);
    layer_.set_overlay_pass_through(display_, true);  // clicks reach the field below
    row_.pack_start(layer_, Gtk::PACK_EXPAND_WIDGET);
    add(row_);
    show_all_children();

    // A click anywhere on the rounded field, badge and padding included, focuses it.
    signal_button_press_event().connect([this](GdkEventButton*) {
        focus();
        return false;
    });
    entry_.signal_activate().connect([this] { submit(); });
    entry_.signal_focus_in_event().connect([this](GdkEventFocus*) {
        setFocused(true);
        return false;
    });
    entry_.signal_focus_out_event().connect([this](GdkEventFocus*) {
        setFocused(false);
        return false;
    });
    render();
}

void AddressField::setTab(std::shared_ptr<BrowserTab> tab) {
    tab_ = std::move(tab);
    render();
}

void AddressField::setText(const std::string& text) {
    whole_ = text;
    shortened_ = cutForView(text);
    // Compared byte for byte: a text's own comparison collates, which takes
    // time that grows with the square of a run of composable letters.
    if (entry_.get_text().raw() != shortened_) entry_.set_text(shortened_);
}

void AddressField::focus() {
    if (!entry_.has_focus()) entry_.grab_focus();
    // Also when it had the focus already: what is typed next replaces the address.
    entry_.select_region(0, -1);
    setFocused(true);
}

void AddressField::setFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    render();
}

void AddressField::render() {
    // The badge and the short address are worked out anew only when what
    // they follow changed: reading a long address takes its time.
    static const std::optional<std::string> noURL;
    const auto& url = tab_ ? tab_->url.get() : noURL;
    const bool isPrivate = tab_ && tab_->isPrivate, errorPage = tab_ && tab_->showsErrorPage.get();
    if (!shown_ || shown_->tab != bool(tab_) || shown_->url != url || shown_->isPrivate != isPrivate ||
        shown_->errorPage != errorPage) {
        std::optional<ToolbarState::Tab> state;
        if (tab_) state = ToolbarState::Tab{false, false, false, isPrivate, url, false, errorPage};
        Shown now{bool(tab_), url, isPrivate, errorPage, ToolbarState::badge(state), ""};
        if (url) {
            const auto d = ToolbarState::display(*url);
            const std::string host = cutForView(d.host);
            const std::string path = host != d.host ? "" : cutForView(d.path);
            now.markup = "<span foreground=\"" + Theme::text.hex() + "\">" + Markdown::escapeMarkup(host) +
                         "</span><span foreground=\"" + Theme::faint.hex() + "\">" + Markdown::escapeMarkup(path) +
                         "</span>";
        }
        shown_ = std::move(now);
    }

    const auto badge = shown_->badge;
    auto style = badge_.get_style_context();
    for (auto* c : {"badge-private", "badge-lock", "badge-warning"}) style->remove_class(c);
    if (badge == ToolbarState::Badge::none) {
        badge_.hide();
    } else {
        Symbols::set(badge_, ToolbarState::badgeSymbol(badge), badge == ToolbarState::Badge::privateTab ? 13 : 10);
        style->add_class(badge == ToolbarState::Badge::privateTab ? "badge-private"
                         : badge == ToolbarState::Badge::encrypted ? "badge-lock"
                                                                   : "badge-warning");
        const auto tip = ToolbarState::badgeTooltip(badge);
        if (tip.empty()) badge_.set_has_tooltip(false);
        else badge_.set_tooltip_text(tip);
        badge_.show();
    }

    const bool hasURL = url.has_value();
    entry_.set_opacity(focused_ || !hasURL ? 1 : 0);
    if (!focused_ && hasURL) {
        if (display_.get_label().raw() != shown_->markup) display_.set_markup(shown_->markup);
        display_.show();
    } else {
        display_.hide();
    }
    auto rowStyle = row_.get_style_context();
    if (focused_) rowStyle->add_class("focused");
    else rowStyle->remove_class("focused");
}

std::string AddressField::displayText() const { return display_.get_visible() ? std::string(display_.get_text()) : ""; }

void AddressField::submit() {
    const auto tab = tab_;
    // Not being edited any more before the address changes: the toolbar then
    // shows the new address instead of keeping the typed words.
    setFocused(false);
    const std::string typed = entry_.get_text();
    browser_.open(typed == shortened_ ? whole_ : typed, /*inNewTab=*/false);
    // The keyboard goes to the page when its view sits in a window.
    GtkWidget* view = tab && tab->webView() ? GTK_WIDGET(tab->webView()) : nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(gobj()));
    if (view && gtk_widget_is_toplevel(top) && gtk_widget_get_toplevel(view) == top) {
        gtk_widget_grab_focus(view);
    } else if (auto* top = dynamic_cast<Gtk::Window*>(get_toplevel())) {
        top->unset_focus();
    }
    setFocused(false);
}

}  // namespace kv
