/*
 * Lists the visits that match the search and acts on the one clicked. Typing and changes of the
 * stored history both lead to refresh(), which copies the matches into shown_ and brings rows_ to
 * the same length and order. A row's index is thus also the index of its entry, and opening,
 * deleting and the context menu rely on that. Deletions go to the store alone; its history
 * observer then updates the rows.
 */
#include "ui/sheets/history_view.h"

#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>

#include "base/view_cut.h"
#include "core/browser.h"
#include "tools/inline_tools.h"
#include "ui/sheets/deletion_question.h"
#include "ui/sheets/history_rows.h"
#include "ui/theme/mark_views.h"

namespace kv {

using namespace SheetWidgets;

HistoryView::HistoryView(SheetModels models) : SheetFrame("Verlauf", 760, 560), models_(models) {
    set_name("history-view");
    auto* body = vbox(0);
    auto* top = hbox(8);
    pad(*top, 12);
    search_.set_placeholder_text("Verlauf durchsuchen");
    search_.signal_changed().connect([this] { refresh(); });
    top->pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
    clearAll_.get_style_context()->add_class("destructive-action");
    clearAll_.signal_clicked().connect([this] { askToClear(); });
    top->pack_start(clearAll_, Gtk::PACK_SHRINK);
    body->pack_start(*top, Gtk::PACK_SHRINK);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_vexpand(true);
    list_.set_selection_mode(Gtk::SELECTION_NONE);
    list_.set_activate_on_single_click(true);
    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) { open(std::size_t(row->get_index())); });
    // Connected ahead of the list's own handler, so a right click reaches onPress() before the
    // list can consume it.
    list_.signal_button_press_event().connect(sigc::mem_fun(*this, &HistoryView::onPress), false);
    scroller->add(list_);
    body->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
    body->show_all();
    setContent(*body);

    connections_.add(models_.store.history.observe([this] { refresh(); }));
    refresh();
}

// Disconnects while all members still exist, so a history change cannot call refresh() on a view
// that is being taken apart.
HistoryView::~HistoryView() { connections_.clear(); }

void HistoryView::refresh() {
    shown_.clear();
    // The pointers lead into the store's vector, so the entries are copied at once; shown_ stays
    // valid when the history changes later.
    for (const auto* e : HistoryRows::shown(models_.store.history.get(), search_.get_text().raw())) shown_.push_back(*e);
    // Rows are reused as the search narrows and widens: typing stays quick
    // with hundreds of rows.
    while (rows_.size() > shown_.size()) {
        // Destroying the row takes it out of the list along with its labels, so its parts are
        // dropped right after. Going from five matches to three removes the last two rows, and the
        // first three get new texts below.
        gtk_widget_destroy(GTK_WIDGET(rows_.back().row->gobj()));
        rows_.pop_back();
    }
    while (rows_.size() < shown_.size()) {
        RowParts parts;
        auto* box = hbox(10);
        parts.monogram = Gtk::make_managed<MonogramView>("", 18);
        box->pack_start(*parts.monogram, Gtk::PACK_SHRINK);
        auto* texts = vbox(1);
        parts.title = oneLine(label("", {"size-13"}));
        parts.url = oneLine(label("", {"size-11", "faint"}));
        texts->pack_start(*parts.title, Gtk::PACK_SHRINK);
        texts->pack_start(*parts.url, Gtk::PACK_SHRINK);
        texts->set_hexpand(true);
        box->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
        parts.time = label("", {"size-11", "faint"});
        box->pack_start(*parts.time, Gtk::PACK_SHRINK);
        parts.row = Gtk::make_managed<Gtk::ListBoxRow>();
        parts.row->add(*box);
        parts.row->show_all();
        list_.append(*parts.row);
        rows_.push_back(parts);
    }
    // As much as a view shows of a page's title and address, compared byte
    // for byte (a text's own comparison collates, slowly on long runs).
    auto update = [](Gtk::Label& l, const std::string& text) {
        // The label holds the cut text, so the cut has to come before the comparison; a long title
        // would otherwise differ every time and be set again.
        const std::string shown = cutForView(text);
        if (l.get_text().raw() != shown) l.set_text(shown);
    };
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const auto& e = shown_[i];
        rows_[i].monogram->setText(HistoryRows::monogramText(e));
        update(*rows_[i].title, HistoryRows::titleLine(e));
        update(*rows_[i].url, HistoryRows::addressLine(e));
        update(*rows_[i].time, timeText(e.date));
    }
}

// The reference stays valid while further times are added, because a std::map does not move its
// elements. Texts are kept as long as the view, so typing in the search formats only times not met
// before.
const std::string& HistoryView::timeText(Date date) {
    // Formatting a time in the user's locale is slow; visits share few minutes.
    auto [it, fresh] = times_.try_emplace(date.sinceReference);
    if (fresh) it->second = Tools::Inline::visitTime(date);
    return it->second;
}

bool HistoryView::onPress(GdkEventButton* event) {
    // A double click also sends events of its own type; only the plain press opens the menu.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) return false;
    auto* row = list_.get_row_at_y(int(event->y));
    // Below the last row there is no entry, and false leaves the event to other handlers.
    if (!row) return false;
    auto* menu = contextMenu(std::size_t(row->get_index()));
    if (!menu) return false;
    menu->attach_to_widget(list_);
    menu->popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
    return true;
}

// The view owns the menu, and the next call replaces it, so the returned pointer is good only
// until then. A row out of range gives null and leaves the former menu in place.
Gtk::Menu* HistoryView::contextMenu(std::size_t row) {
    if (row >= shown_.size()) return nullptr;
    menu_ = std::make_unique<Gtk::Menu>();
    auto* item = Gtk::make_managed<Gtk::MenuItem>("Eintrag löschen");
    item->get_style_context()->add_class("destructive");
    // The entry itself, not its row: a visit recorded while the menu is open
    // moves every row down.
    item->signal_activate().connect([this, entry = shown_[row]] { models_.store.removeHistory(entry); });
    menu_->append(*item);
    menu_->show_all();
    return menu_.get();
}

void HistoryView::open(std::size_t row) {
    // A row that is no longer in a list has index -1, which the cast turns into a huge number that
    // this check rejects.
    if (row >= shown_.size()) return;
    // Copied, because opening a page may record a visit, and refresh() then refills shown_.
    const std::string url = shown_[row].url;
    models_.browser.open(url, /*inNewTab=*/true);
    models_.browser.sheet.set(std::nullopt);
}

void HistoryView::remove(std::size_t row) {
    if (row >= shown_.size()) return;
    // Passes a copy, since the removal can trigger refresh(), which clears shown_ while the store
    // may still be using the entry.
    models_.store.removeHistory(HistoryEntry(shown_[row]));
}

void HistoryView::askToClear() {
    DeletionQuestion::ask(clearAll_, clearQuestion, "", sigc::mem_fun(*this, &HistoryView::clearHistory));
}

void HistoryView::clearHistory() {
    // Empty at once on disk too: the store writes the history now.
    models_.store.clearHistory();
}

}  // namespace kv
