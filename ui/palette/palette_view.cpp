/*
 * Builds the palette's card and keeps its rows in step with the typed text and the models. Typing
 * refreshes at once and selects the first row; a model change queues a refresh for idle time and
 * keeps the index. A refresh recomputes items_ and rebuilds the buttons in rows_, so both lists
 * line up by index, then setIndex marks the selection and scrolls to it. Return and clicks both go
 * through Palette::run, after which the handlers no longer touch the view, since closing the
 * palette destroys it.
 */
#include "ui/palette/palette_view.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>

#include "base/view_cut.h"
#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "core/store.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"

namespace kv {
namespace {

const char* tintClass(IconTint tint) {
    switch (tint) {
        case IconTint::noxelLight: return "noxel-light";
        case IconTint::muted: return "muted";
        case IconTint::faint: return "faint";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn about a new tint left out.
    return "muted";
}

}  // namespace

PaletteView::PaletteView(const WindowModels& models) : models_(models) {
    set_name("palette");
    get_style_context()->add_class("palette-dim");
    // With a visible window of its own the box can paint the dimming and receive presses beside
    // the card.
    set_visible_window(true);
    add_events(Gdk::BUTTON_PRESS_MASK);
    set_halign(Gtk::ALIGN_FILL);
    set_valign(Gtk::ALIGN_FILL);

    card_.get_style_context()->add_class("palette-card");
    card_.set_size_request(cardWidth, -1);
    card_.set_halign(Gtk::ALIGN_CENTER);
    card_.set_valign(Gtk::ALIGN_START);
    card_.set_margin_top(cardTop);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    header->get_style_context()->add_class("palette-header");
    header->set_size_request(-1, 54);
    auto* command = Symbols::image("command", 16);
    command->get_style_context()->add_class("noxel-light");
    header->pack_start(*command, Gtk::PACK_SHRINK);
    field_.set_valign(Gtk::ALIGN_CENTER);
    field_.get_style_context()->add_class("palette-field");
    header->pack_start(field_, Gtk::PACK_EXPAND_WIDGET);
    card_.pack_start(*header, Gtk::PACK_SHRINK);

    auto* hairline = Gtk::make_managed<Gtk::Box>();
    hairline->get_style_context()->add_class("divider");
    hairline->set_size_request(-1, 1);
    card_.pack_start(*hairline, Gtk::PACK_SHRINK);

    rowsBox_.set_margin_start(8);
    rowsBox_.set_margin_end(8);
    rowsBox_.set_margin_top(8);
    rowsBox_.set_margin_bottom(8);
    // The list grows with its rows up to listMaxHeight and scrolls beyond it. Nine rows need 9 ×
    // 42 + 8 × 2 + 16 = 410 and fit into 420; a tenth makes it scroll.
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.set_propagate_natural_height(true);
    scroller_.set_max_content_height(listMaxHeight);
    scroller_.add(rowsBox_);
    card_.pack_start(scroller_, Gtk::PACK_SHRINK);
    add(card_);

    field().signal_changed().connect([this] {
        // The old position means nothing in the new list, so the selection returns to the top
        // before the rows are rebuilt.
        index_ = 0;
        refresh();
    });
    field().signal_activate().connect([this] { Palette::run(items_, index_, models_.browser); });
    // The false connects ahead of the entry's own key handling, so fieldKey can keep the arrows
    // and Escape from it.
    field().signal_key_press_event().connect(sigc::mem_fun(*this, &PaletteView::fieldKey), false);

    // The rows follow the models while the palette is open.
    auto watch = [this](auto& observed) { connections_.push_back(observed.observe([this] { scheduleRefresh(); })); };
    watch(models_.browser.tabs);
    watch(models_.store.bookmarks);
    watch(models_.store.history);
    watch(models_.store.settings);
    watch(models_.hub.helpers);
    watch(models_.hub.panelSessionID);
    // A second observer on the tabs: the one above refreshes the rows, this one renews the
    // subscriptions to each tab's title and address.
    connections_.push_back(models_.browser.tabs.observe([this] { watchTabs(); }));
    connections_.push_back(models_.hub.panelSessionID.observe([this] { watchPanelHelper(); }));
    // Watched too, because the session behind the panel's id can appear or change without the id
    // changing.
    connections_.push_back(models_.hub.sessions.observe([this] { watchPanelHelper(); }));
    watchTabs();
    watchPanelHelper();
    refresh();
    show_all_children();
}

PaletteView::~PaletteView() {
    // The observers and the idle callback hold a bare this, and the models can outlive the view,
    // so each connection has to be cut here.
    for (auto* list : {&connections_, &tabConnections_})
        for (auto& c : *list) c.disconnect();
    pending_.disconnect();
    panelHelper_.disconnect();
}

void PaletteView::watchTabs() {
    // Dropping all and subscribing anew covers added and removed tabs alike. These connections
    // have a list of their own so that the model observers in connections_ stay.
    for (auto& c : tabConnections_) c.disconnect();
    tabConnections_.clear();
    for (const auto& tab : models_.browser.tabs.get()) {
        tabConnections_.push_back(tab->title.observe([this] { scheduleRefresh(); }));
        tabConnections_.push_back(tab->url.observe([this] { scheduleRefresh(); }));
    }
}

void PaletteView::watchPanelHelper() {
    // Cut first, so that without a session nothing is followed, rather than the former session's
    // helper.
    panelHelper_.disconnect();
    // Looked up without making a conversation, as reading the panel's would.
    if (auto session = models_.hub.session(models_.hub.panelSessionID.get()))
        panelHelper_ = session->helperID.observe([this] { scheduleRefresh(); });
}

void PaletteView::on_map() {
    Gtk::EventBox::on_map();
    if (focusedOnce_) return;
    // The field takes the focus at the first mapping only; a later one leaves the focus where it
    // is.
    focusedOnce_ = true;
    field().grab_focus();
}

bool PaletteView::on_button_press_event(GdkEventButton* event) {
    // A click on the dimmed layer (not on the card) closes the palette.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return true;
    Gtk::Allocation card = card_.get_allocation();
    Gtk::Allocation self = get_allocation();
    const double x = event->x + self.get_x(), y = event->y + self.get_y();
    // The right and bottom edges count as outside: a card at x 100, 640 wide, covers 100 up to but
    // not including 740.
    const bool onCard = x >= card.get_x() && x < card.get_x() + card.get_width() && y >= card.get_y() &&
                        y < card.get_y() + card.get_height();
    if (!onCard) models_.browser.showPalette.set(false);
    // Reported as handled on the card as well, so that the press does not travel on to the parent
    // widgets.
    return true;
}

bool PaletteView::fieldKey(GdkEventKey* event) {
    switch (event->keyval) {
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            // Counts a freshly computed list instead of items_, so the limit is current even while
            // a refresh is still waiting.
            setIndex(Palette::indexAfterDown(index_, Palette::results(field().get_text(), models_).size()));
            return true;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            setIndex(Palette::indexAfterUp(index_));
            return true;
        case GDK_KEY_Escape:
            models_.browser.showPalette.set(false);
            return true;
        // Other keys go on to the entry; Return comes back through its activate signal.
        default: return false;
    }
}

void PaletteView::scheduleRefresh() {
    // At most one refresh waits at a time, so ten title changes before the loop turns idle cost
    // one rebuild. Returning false below removes the idle source after its single run.
    if (pending_.connected()) return;
    pending_ = Glib::signal_idle().connect([this] {
        refresh();
        return false;
    });
}

// Makes a new widget on each call, for the caller to put into a container. The null at the end is
// for a kind outside the enumerators, and refresh checks for it.
Gtk::Widget* PaletteView::iconFor(const PaletteIcon& icon) {
    switch (icon.kind) {
        case PaletteIcon::Kind::symbol: {
            auto* image = Symbols::image(icon.symbol, 16);
            image->get_style_context()->add_class(tintClass(icon.tint));
            return image;
        }
        case PaletteIcon::Kind::helperMark:
            return Gtk::make_managed<NoxelMarkView>(Theme::helperColour(icon.hue), 18);
        case PaletteIcon::Kind::tab: return Gtk::make_managed<TabIconView>(icon.tab, 18);
        case PaletteIcon::Kind::monogram: return Gtk::make_managed<MonogramView>(icon.text, 18);
    }
    return nullptr;
}

void PaletteView::refresh() {
    // This rebuild makes a waiting one needless, and a change from now on can queue a new one.
    pending_.disconnect();
    items_ = Palette::results(field().get_text(), models_);
    // get_children returns a separate list, so destroying children while walking it is fine. The
    // pointers in rows_ dangle from here on and are cleared right after.
    for (auto* child : rowsBox_.get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
    rows_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        auto* button = Gtk::make_managed<Gtk::Button>();
        Style::plainButton(*button);
        // Keeps the keyboard focus in the search field when a row is clicked.
        button->set_can_focus(false);
        button->get_style_context()->add_class("palette-row");
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        content->set_size_request(-1, rowHeight);
        auto* iconBox = Gtk::make_managed<Gtk::Box>();
        // A fixed slot for icons of 16 or 18 pixels, so that the titles line up.
        iconBox->set_size_request(20, 20);
        iconBox->set_valign(Gtk::ALIGN_CENTER);
        if (auto* icon = iconFor(item.icon)) iconBox->set_center_widget(*icon);
        content->pack_start(*iconBox, Gtk::PACK_SHRINK);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 1);
        texts->set_valign(Gtk::ALIGN_CENTER);
        auto* title = Gtk::make_managed<Gtk::Label>(cutForView(item.title));
        title->get_style_context()->add_class("palette-title");
        title->set_ellipsize(Pango::ELLIPSIZE_END);
        title->set_xalign(0);
        texts->pack_start(*title, Gtk::PACK_SHRINK);
        // Left out rather than added empty, so that a lone title sits in the middle of the row.
        if (!item.subtitle.empty()) {
            auto* subtitle = Gtk::make_managed<Gtk::Label>(cutForView(item.subtitle));
            subtitle->get_style_context()->add_class("palette-subtitle");
            subtitle->set_ellipsize(Pango::ELLIPSIZE_END);
            subtitle->set_xalign(0);
            texts->pack_start(*subtitle, Gtk::PACK_SHRINK);
        }
        content->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
        auto* enter = Gtk::make_managed<Gtk::Label>("↩");
        enter->get_style_context()->add_class("palette-enter");
        // Keeps show_all_children below from revealing the mark on every row; setIndex shows it on
        // the selected one.
        enter->set_no_show_all(true);
        content->pack_end(*enter, Gtk::PACK_SHRINK);
        button->add(*content);
        // A bare pointer that setIndex reads back under the same key; the label is a descendant of
        // the button and goes with it.
        button->set_data("enter", enter);
        // The index captured by value stays right because the buttons and items_ are always
        // rebuilt together.
        button->signal_clicked().connect([this, i] {
            index_ = long(i);
            // Run from a copy: closing the palette destroys this view.
            auto items = items_;
            Palette::run(items, index_, models_.browser);
        });
        rowsBox_.pack_start(*button, Gtk::PACK_SHRINK);
        rows_.push_back(button);
    }
    rowsBox_.show_all_children();
    // The new buttons start unmarked, so the kept selection is applied to them again.
    setIndex(index_);
}

void PaletteView::setIndex(long index) {
    index_ = index;
    // Visits every row instead of just the old and the new one, so it also works on buttons just
    // built.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const bool selected = long(i) == index_;
        auto style = rows_[i]->get_style_context();
        if (selected) style->add_class("selected");
        else style->remove_class("selected");
        if (auto* enter = static_cast<Gtk::Label*>(rows_[i]->get_data("enter"))) enter->set_visible(selected);
    }
    scrollToIndex();
}

void PaletteView::scrollToIndex() {
    if (index_ < 0 || std::size_t(index_) >= rows_.size()) return;
    // The smallest movement that shows the row; rows are laid out at fixed
    // height, so their place is known before the next layout.
    auto adjustment = scroller_.get_vadjustment();
    // The 8 is the top margin of rowsBox_ and the 2 its spacing; both must follow the constructor.
    // Row 10 spans 448 to 490, so a page of 420 at value 0 moves to 70.
    const double top = 8 + double(index_) * (rowHeight + 2);
    const double bottom = top + rowHeight;
    const double value = adjustment->get_value(), page = adjustment->get_page_size();
    // Before the first layout the page has no size, and there is nothing to scroll against.
    if (page <= 0) return;
    if (top < value) adjustment->set_value(top);
    else if (bottom > value + page) adjustment->set_value(bottom - page);
}

}  // namespace kv
