/*
 * Lists downloads as rows and keeps them current by observing the items. On a change, refresh
 * compares the items to show with rows_, the record of what each row displays. If only progress
 * moved, it updates the bars; otherwise it empties the list and has makeRow build each row again.
 * rows_ and the shown items must therefore stay in the same order.
 */
#include "ui/sheets/downloads_view.h"

#include "ui/sheets/file_reveal.h"
#include "ui/sheets/sheet_style.h"
#include "ui/theme/symbols.h"

namespace kv {

using namespace SheetWidgets;

namespace {

struct Look {
    const char* symbol;
    const char* colour;
};

// Running leaves the switch and takes the look at the end, which also serves as the fallback.
Look look(DownloadRows::State state) {
    switch (state) {
        case DownloadRows::State::failed: return {"xmark.octagon", "rose"};
        case DownloadRows::State::done: return {"doc.fill", "noxel-light"};
        case DownloadRows::State::running: break;
    }
    return {"arrow.down.circle", "leaf"};
}

}  // namespace

DownloadsView::DownloadsView(Downloads& downloads) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), downloads_(downloads) {
    SheetStyle::install();
    set_name("downloads-view");
    addClasses(*this, {"sheet", "downloads"});
    set_size_request(320, -1);

    auto* header = hbox(6);
    header->pack_start(*label("Downloads", {"size-13", "semibold"}), Gtk::PACK_SHRINK);
    header->pack_start(*spacer(), Gtk::PACK_EXPAND_WIDGET);
    folder_.signal_clicked().connect([] { FileReveal::openFolder(Downloads::userFolder()); });
    header->pack_start(folder_, Gtk::PACK_SHRINK);
    clear_.signal_clicked().connect([this] { downloads_.clearFinished(); });
    header->pack_start(clear_, Gtk::PACK_SHRINK);
    pack_start(*header, Gtk::PACK_SHRINK);

    empty_ = label("Noch keine Downloads.", {"size-12", "faint"});
    empty_->set_margin_top(10);
    empty_->set_margin_bottom(10);
    pack_start(*empty_, Gtk::PACK_SHRINK);
    pack_start(rowsBox_, Gtk::PACK_SHRINK);
    show_all_children();
    // From here on refresh alone decides whether the label shows; a later show_all on a parent
    // passes over it.
    empty_->set_no_show_all(true);

    connections_.add(downloads_.items.observe([this] { refresh(); }));
    refresh();
}

// The observer captures this, so it is disconnected before the rows and widgets go.
DownloadsView::~DownloadsView() { connections_.clear(); }

void DownloadsView::refresh() {
    const auto& items = downloads_.items.get();
    empty_->set_visible(items.empty());
    clear_.set_sensitive(DownloadRows::canClear(items));
    const auto shown = DownloadRows::shown(items);
    // Progress alone changes the bars in place; anything else builds the rows anew.
    const bool sameRows = std::equal(shown.begin(), shown.end(), rows_.begin(), rows_.end(),
                                     [](const DownloadItem& item, const Row& row) {
                                         // A download going from running to done differs in state
                                         // and forces a rebuild, while one going from 40 to 50
                                         // percent does not. Keeping the rows leaves their buttons
                                         // in place under the pointer during a download. A
                                         // different number of rows also counts as a change.
                                         return item.id == row.id && DownloadRows::state(item) == row.state &&
                                                DownloadRows::canReveal(item) == row.reveal &&
                                                item.name == row.name->get_text().raw();
                                     });
    if (sameRows) {
        // Only running rows have a bar; in the others the pointer is null.
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (rows_[i].progress) rows_[i].progress->set_fraction(shown[i].progress);
        return;
    }
    // The records hold plain pointers to widgets in rowsBox_, so both are emptied together.
    rows_.clear();
    SheetWidgets::clear(rowsBox_);
    for (const auto& item : shown) rowsBox_.pack_start(*makeRow(item), Gtk::PACK_SHRINK);
    rowsBox_.show_all();
}

// Besides returning the widget, this appends its record to rows_, so it must be called once per
// item, in the order shown.
Gtk::Widget* DownloadsView::makeRow(const DownloadItem& item) {
    Row parts{item.id, DownloadRows::state(item), DownloadRows::canReveal(item)};
    auto* row = hbox(10);
    const Look l = look(parts.state);
    parts.icon = Symbols::image(l.symbol, 16);
    parts.icon->get_style_context()->add_class(l.colour);
    row->pack_start(*parts.icon, Gtk::PACK_SHRINK);

    auto* texts = vbox(3);
    parts.name = oneLine(label(item.name, {"size-12-5"}), Pango::ELLIPSIZE_MIDDLE);
    texts->pack_start(*parts.name, Gtk::PACK_SHRINK);
    if (parts.state == DownloadRows::State::running) {
        parts.progress = Gtk::make_managed<Gtk::ProgressBar>();
        parts.progress->set_fraction(item.progress);
        parts.progress->get_style_context()->add_class("leaf");
        texts->pack_start(*parts.progress, Gtk::PACK_SHRINK);
    }
    texts->set_hexpand(true);
    texts->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    if (parts.reveal) {
        parts.revealButton = symbolButton("magnifyingglass", "", 4);
        // Copied, because the item belongs to the downloads list and may be gone by the time of
        // the click. Dereferencing holds since canReveal requires a file.
        const auto file = *item.file;
        parts.revealButton->signal_clicked().connect([file] {
            spawn([file]() -> Task<void> { co_await FileReveal::reveal(file); });
        });
        row->pack_start(*parts.revealButton, Gtk::PACK_SHRINK);
    }
    // The record is stored by copy, so this comes after its widget pointers are filled in.
    rows_.push_back(parts);
    return row;
}

}  // namespace kv
