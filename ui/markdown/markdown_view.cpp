/*
 * Shows a growing Markdown text as a column of widgets, one per block, and touches only those
 * whose block changed. setText() feeds newly completed lines to the parser, compares the blocks
 * from stable_ on with shown_, and then updates a widget through refresh(), replaces it through
 * make(), or adds or drops one at the end. widgets_ and shown_ run in parallel and are indexed by
 * block number, also for blocks that freeze() has moved into a chunk. Since liveStart_ never
 * passes stable_, a block that can still change sits directly in the view.
 */
#include "ui/markdown/markdown_view.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <cstring>

#include "core/browser.h"
#include "ui/markdown/inline_markup.h"
#include "ui/markdown/spaced_label.h"
#include "ui/theme/theme.h"

namespace kv {
namespace {

using Markdown::Block;

constexpr int paragraphLineSpacing = 2;

Gtk::Label* textLabel(const std::string& markup, const char* cssClass, int lineSpacing = 0) {
    auto* label = lineSpacing ? Gtk::make_managed<SpacedLabel>(lineSpacing) : Gtk::make_managed<Gtk::Label>();
    label->set_markup(markup);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_xalign(0);
    label->set_selectable(true);
    // GTK makes a label focusable when it becomes selectable, so this has to follow
    // set_selectable().
    label->set_can_focus(false);
    label->get_style_context()->add_class(cssClass);
    return label;
}

class BulletDot : public Gtk::DrawingArea {
public:
    BulletDot() {
        set_size_request(5, 5);
        set_valign(Gtk::ALIGN_START);
        set_margin_top(7);  // on the first line's middle
    }
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        // A circle 4.5 pixels wide, inside the 5 by 5 area requested above.
        cr->arc(2.25, 2.25, 2.25, 0, 2 * M_PI);
        cr->set_source_rgba(Theme::noxelLight.r, Theme::noxelLight.g, Theme::noxelLight.b, 1);
        cr->fill();
        return true;
    }
};

// The item label of a bullet or numbered row: its last child.
Gtk::Label* itemLabel(Gtk::Widget& row) {
    // Relies on make() packing the text label after the dot or the number.
    auto children = static_cast<Gtk::Box&>(row).get_children();
    return children.empty() ? nullptr : dynamic_cast<Gtk::Label*>(children.back());
}

}  // namespace

MarkdownView::MarkdownView(Browser& browser) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), browser_(browser) {
    get_style_context()->add_class("markdown");
}

bool MarkdownView::openLink(Browser& browser, const std::string& url) {
    if (Markdown::linkOpens(url)) {
        browser.newTab(url, /*select=*/true, /*after=*/nullptr, /*isPrivate=*/false, nullptr);
        browser.saveSession();
    }
    // True for refused addresses as well: it ends the signal, so GTK's own handler does not pass
    // the address to the desktop.
    return true;
}

void MarkdownView::reset() {
    // Destroying a chunk takes the block widgets inside it along, so the next loop starts at
    // liveStart_ and must run before that is set back to 0.
    for (auto* chunk : chunks_) gtk_widget_destroy(GTK_WIDGET(chunk->gobj()));
    for (std::size_t i = liveStart_; i < widgets_.size(); ++i) gtk_widget_destroy(GTK_WIDGET(widgets_[i]->gobj()));
    chunks_.clear();
    liveStart_ = 0;
    widgets_.clear();
    shown_.clear();
    parser_ = {};
    text_.clear();
    fed_ = stable_ = 0;
}

// Only the first fed_ bytes must match the old text; the unfinished last line may change freely.
// After "a\nb", fed_ is 2, stable_ is 1 and two blocks are shown. "a\nbc" then feeds no line, and
// only block 1 is compared and given its new text.
void MarkdownView::setText(const std::string& text) {
    // Appended text keeps what was parsed; anything else starts again.
    const bool grows = text.size() >= fed_ && std::memcmp(text.data(), text_.data(), fed_) == 0;
    if (!grows) reset();
    text_ = text;
    for (auto nl = text_.find('\n', fed_); nl != std::string::npos; nl = text_.find('\n', fed_)) {
        parser_.feed(std::string_view(text_).substr(fed_, nl - fed_));
        fed_ = nl + 1;
    }
    const auto& final = parser_.final();
    auto tail = parser_.tail(std::string_view(text_).substr(fed_));

    std::vector<Block> wanted;
    wanted.reserve(final.size() - std::min(stable_, final.size()) + tail.size());
    // Blocks before stable_ were final and shown at the last call, so they are not even compared.
    for (std::size_t i = stable_; i < final.size(); ++i) wanted.push_back(final[i]);
    for (auto& b : tail) wanted.push_back(std::move(b));

    for (std::size_t k = 0; k < wanted.size(); ++k) {
        const std::size_t i = stable_ + k;
        if (i < widgets_.size()) {
            if (shown_[i] == wanted[k]) continue;
            // Keeping the widget saves building a new one for each piece of text added to the last
            // block.
            if (refresh(*widgets_[i], shown_[i], wanted[k])) {
                shown_[i] = wanted[k];
                continue;
            }
            Gtk::Widget* replacement = make(wanted[k]);
            gtk_widget_destroy(GTK_WIDGET(widgets_[i]->gobj()));
            pack_start(*replacement, Gtk::PACK_SHRINK);
            // The old widget is already gone, so position(i) is the gap it left; without the move
            // the replacement would stay at the end.
            reorder_child(*replacement, position(i));
            replacement->show_all();
            widgets_[i] = replacement;
            shown_[i] = wanted[k];
        } else {
            Gtk::Widget* w = make(wanted[k]);
            pack_start(*w, Gtk::PACK_SHRINK);
            w->show_all();
            widgets_.push_back(w);
            shown_.push_back(wanted[k]);
        }
    }
    const std::size_t count = stable_ + wanted.size();
    // The tail can shrink: going from "a\nb" to "a\n" keeps the fed lines but leaves one block, so
    // the widget of "b" goes.
    while (widgets_.size() > count) {
        gtk_widget_destroy(GTK_WIDGET(widgets_.back()->gobj()));
        widgets_.pop_back();
        shown_.pop_back();
    }
    // Tail blocks are left out, because the next text may still change them; they are compared
    // again then.
    stable_ = final.size();
    freeze();
}

void MarkdownView::freeze() {
    // At 64 final blocks outside the chunks the first 32 move, and 32 stay; the next move comes at
    // 96 final blocks. At least chunkSize final blocks thus remain live after a move, which keeps
    // liveStart_ at or below stable_ and the subtraction from wrapping around.
    while (stable_ - liveStart_ >= 2 * chunkSize) {
        // The same spacing as the view's own, so the distance between blocks does not change when
        // they move.
        auto* chunk = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
        for (std::size_t i = liveStart_; i < liveStart_ + chunkSize; ++i) {
            GtkWidget* w = GTK_WIDGET(widgets_[i]->gobj());
            // Removing the widget drops the container's reference; this one keeps it alive until
            // the chunk holds it.
            g_object_ref(w);
            gtk_container_remove(GTK_CONTAINER(gobj()), w);
            gtk_box_pack_start(GTK_BOX(chunk->gobj()), w, FALSE, FALSE, 0);
            g_object_unref(w);
        }
        pack_start(*chunk, Gtk::PACK_SHRINK);
        // Behind the earlier chunks and before the live widgets, the order position() counts on.
        // chunks_ and liveStart_ must therefore change together below.
        reorder_child(*chunk, int(chunks_.size()));
        chunk->show();
        chunks_.push_back(chunk);
        liveStart_ += chunkSize;
    }
}

Gtk::Widget* MarkdownView::make(const Block& block) {
    // Connected with false, it runs before GTK's default handler and can stop it by returning
    // true.
    auto link = [this](const Glib::ustring& uri) { return openLink(browser_, uri); };
    switch (block.kind) {
        case Block::Kind::heading: {
            auto* label = textLabel(Markdown::inlineMarkup(block.text), "md-heading");
            label->signal_activate_link().connect(link, false);
            return label;
        }
        case Block::Kind::bullet:
        case Block::Kind::numbered: {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, block.kind == Block::Kind::bullet ? 7 : 6);
            if (block.kind == Block::Kind::bullet) {
                row->pack_start(*Gtk::make_managed<BulletDot>(), Gtk::PACK_SHRINK);
            } else {
                auto* number = Gtk::make_managed<Gtk::Label>(block.number + ".");
                number->get_style_context()->add_class("md-number");
                number->set_valign(Gtk::ALIGN_BASELINE);
                row->pack_start(*number, Gtk::PACK_SHRINK);
            }
            auto* label = textLabel(Markdown::inlineMarkup(block.text), "md-text");
            label->set_valign(Gtk::ALIGN_BASELINE);
            label->signal_activate_link().connect(link, false);
            row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
            return row;
        }
        case Block::Kind::code: {
            // Escaped only, so asterisks and backticks in code stay as written.
            auto* label = textLabel(Markdown::escapeMarkup(block.text), "md-code");
            label->set_line_wrap_mode(Pango::WRAP_CHAR);
            label->set_hexpand(true);
            return label;
        }
        case Block::Kind::table: {
            auto* frame = Gtk::make_managed<Gtk::Box>();
            frame->get_style_context()->add_class("md-table");
            frame->set_halign(Gtk::ALIGN_START);
            auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
            // A wide table can be scrolled sideways without showing a scrollbar, while its height
            // is that of all its rows.
            scroller->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
            scroller->set_propagate_natural_width(true);
            auto* grid = Gtk::make_managed<Gtk::Grid>();
            grid->set_column_spacing(12);
            grid->set_row_spacing(5);
            auto rows = Markdown::tableRows(block.lines);
            // gridRow runs ahead of r because the line under the header takes a row: row 0 sits at
            // 0, the separator at 1 and row 1 at 2. columns starts at 1, as a grid child must span
            // at least one column.
            int gridRow = 0, columns = 1;
            for (const auto& r : rows) columns = std::max(columns, int(r.size()));
            for (std::size_t r = 0; r < rows.size(); ++r) {
                for (std::size_t c = 0; c < rows[r].size(); ++c) {
                    auto* cell = Gtk::make_managed<Gtk::Label>();
                    cell->set_markup(Markdown::inlineMarkup(rows[r][c]));
                    cell->set_xalign(0);
                    cell->set_selectable(true);
                    cell->set_can_focus(false);
                    if (r == 0) cell->get_style_context()->add_class("md-head");
                    cell->signal_activate_link().connect(link, false);
                    grid->attach(*cell, int(c), gridRow);
                }
                ++gridRow;
                if (r == 0) grid->attach(*Gtk::make_managed<Gtk::Separator>(), 0, gridRow++, columns, 1);
            }
            scroller->add(*grid);
            frame->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
            return frame;
        }
        case Block::Kind::para:
        default: {
            auto* label = textLabel(Markdown::inlineMarkup(block.text), "md-text", paragraphLineSpacing);
            label->signal_activate_link().connect(link, false);
            return label;
        }
    }
}

// The caller stores the new block in shown_ only after true or after replacing the widget, so true
// must mean that the widget fits the block.
bool MarkdownView::refresh(Gtk::Widget& widget, const Block& old, const Block& block) {
    if (old.kind != block.kind) return false;
    switch (block.kind) {
        case Block::Kind::heading:
        case Block::Kind::para:
            static_cast<Gtk::Label&>(widget).set_markup(Markdown::inlineMarkup(block.text));
            return true;
        case Block::Kind::code:
            static_cast<Gtk::Label&>(widget).set_markup(Markdown::escapeMarkup(block.text));
            return true;
        case Block::Kind::bullet:
            if (auto* label = itemLabel(widget)) label->set_markup(Markdown::inlineMarkup(block.text));
            return true;
        case Block::Kind::numbered:
            // Only the text label is reachable through itemLabel(), so a changed number needs a
            // new row.
            if (old.number != block.number) return false;
            if (auto* label = itemLabel(widget)) label->set_markup(Markdown::inlineMarkup(block.text));
            return true;
        case Block::Kind::table:
        // A table's grid is built anew whenever its lines change.
        default: return false;
    }
}

}  // namespace kv
