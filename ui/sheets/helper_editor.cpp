/*
 * Shows the list of helpers on the left and, for the selected one, a detail view on the right.
 * Rows are rebuilt from the hub on a change of helpers, triggers or selection. The right side
 * holds either a HelperDetail or a placeholder, chosen by refreshRight() according to whether
 * selection_ is still in the hub's list. page_ lives here and is passed to the detail by
 * reference, so the chosen page outlasts the detail.
 */
#include "ui/sheets/helper_editor.h"

#include <glibmm/main.h>

#include "agents/agent_hub.h"
#include "ui/sheets/helper_detail.h"
#include "ui/sheets/helper_edits.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"

namespace kv {

using namespace SheetWidgets;

HelperEditor::HelperEditor(SheetModels models)
    : SheetFrame("Helfer & Auslöser", 860, 620), models_(models), selection_(models.hub.panelSession()->helperID.get()) {
    set_name("helper-editor");
    column_.get_style_context()->add_class("helper-list");
    column_.set_size_request(220, -1);
    column_.set_hexpand(false);
    column_.pack_start(rowBox_, Gtk::PACK_SHRINK);

    auto* addLabel = hbox(6);
    auto* plus = Symbols::image("plus", 12);
    addLabel->pack_start(*plus, Gtk::PACK_SHRINK);
    addLabel->pack_start(*label("Helfer hinzufügen", {"size-12-5"}), Gtk::PACK_SHRINK);
    addClasses(*addLabel, {"muted"});
    add_.add(*addLabel);
    add_.set_size_request(-1, 34);
    Style::hoverButton(add_, 0);
    addLabel->set_margin_start(10);
    addLabel->set_margin_end(10);
    add_.signal_clicked().connect([this] { addHelper(); });
    column_.pack_start(add_, Gtk::PACK_SHRINK);
    column_.pack_start(*vspacer(), Gtk::PACK_EXPAND_WIDGET);
    body_.pack_start(column_, Gtk::PACK_SHRINK);
    right_.set_hexpand(true);
    body_.pack_start(right_, Gtk::PACK_EXPAND_WIDGET);
    body_.show_all();
    setContent(body_);

    connections_.add(models_.hub.helpers.observe([this] {
        refreshRows();
        // The right side follows once the action that changed the list is
        // done: deleting a helper also moves the selection, and the detail
        // stays the same view across that.
        if (!pendingRight_.connected())
            pendingRight_ = Glib::signal_idle().connect([this] {
                // Returning false ends the idle source, which makes connected() false and lets the
                // next change schedule again; several changes before that share this one run.
                refreshRight();
                return false;
            });
    }));
    connections_.add(models_.hub.triggers.observe([this] { refreshRows(); }));
    refreshRows();
    refreshRight();
}

HelperEditor::~HelperEditor() {
    // With the observers gone nothing can schedule a new idle call after the disconnect below; one
    // still pending would reach a destroyed editor.
    connections_.clear();
    pendingRight_.disconnect();
}

void HelperEditor::select(std::optional<Uuid> id) {
    selection_ = id;
    refreshRows();
    refreshRight();
}

// Relies on refreshRows() having built rows_ in the hub's list order, so index i names the same
// helper in both. No row takes the focus when there is no selection.
void HelperEditor::focusSelectedRow() {
    const auto& helpers = models_.hub.helpers.get();
    for (std::size_t i = 0; i < helpers.size() && i < rows_.size(); ++i)
        if (selection_ == helpers[i].id) rows_[i]->grab_focus();
}

// The helper is stored before it is selected, because refreshRight() looks the id up in the hub's
// list and would otherwise show the placeholder.
void HelperEditor::addHelper() {
    Helper fresh = Helper::makeNew();
    const Uuid id = fresh.id;
    models_.hub.update(fresh);
    selection_ = id;
    page_.set(0);
    refreshRows();
    refreshRight();
}

void HelperEditor::refreshRows() {
    clear(rowBox_);
    // rows_ holds plain pointers to the buttons just cleared from the box, so both are emptied
    // together.
    rows_.clear();
    const auto& triggers = models_.hub.triggers.get();
    for (const auto& helper : models_.hub.helpers.get()) {
        auto* row = Gtk::make_managed<Gtk::Button>();
        Style::plainButton(*row);
        row->get_style_context()->add_class("helper-row");
        if (selection_ == helper.id) row->get_style_context()->add_class("selected");
        row->set_size_request(-1, 44);
        auto* content = hbox(9);
        content->pack_start(*Gtk::make_managed<NoxelMarkView>(Theme::helperColour(helper.hue), 20), Gtk::PACK_SHRINK);
        auto* texts = vbox(0);
        texts->set_valign(Gtk::ALIGN_CENTER);
        auto* name = oneLine(label(helper.name, {"helper-name"}));
        texts->pack_start(*name, Gtk::PACK_SHRINK);
        texts->pack_start(*label(HelperEdits::rowLine(helper, triggers), {"helper-line"}), Gtk::PACK_SHRINK);
        content->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
        row->add(*content);
        // Copied for the handler: helper refers into the hub's list, which may change before the
        // click.
        const Uuid id = helper.id;
        row->signal_clicked().connect([this, id] { select(id); });
        rows_.push_back(row);
        rowBox_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    rowBox_.show_all();
}

void HelperEditor::refreshRight() {
    const auto& helpers = models_.hub.helpers.get();
    const bool known = selection_ && std::any_of(helpers.begin(), helpers.end(),
                                                 [&](const Helper& h) { return h.id == *selection_; });
    if (known) {
        if (placeholder_) {
            gtk_widget_destroy(GTK_WIDGET(placeholder_->gobj()));
            placeholder_ = nullptr;
        }
        if (detail_) {
            detail_->setHelper(*selection_);
            return;
        }
        // Runs after a deletion, with the list already shortened: if A is deleted from A, B, C,
        // then B is selected and this same detail moves on to it.
        detail_ = Gtk::make_managed<HelperDetail>(models_, *selection_, page_, [this] {
            select(HelperEdits::selectionAfterDeletion(models_.hub.helpers.get()));
            // The keyboard goes to the list, not to the next helper's delete button.
            focusSelectedRow();
        });
        right_.pack_start(*detail_, Gtk::PACK_EXPAND_WIDGET);
        detail_->show();
        return;
    }
    if (detail_) {
        // Destroying the managed widget deletes the HelperDetail too; its destructor drops the
        // observers on the hub and page_.
        gtk_widget_destroy(GTK_WIDGET(detail_->gobj()));
        detail_ = nullptr;
    }
    if (!placeholder_) {
        auto* text = label("Helfer wählen", {"faint"});
        text->set_halign(Gtk::ALIGN_CENTER);
        text->set_valign(Gtk::ALIGN_CENTER);
        text->set_hexpand(true);
        text->set_vexpand(true);
        placeholder_ = text;
        right_.pack_start(*placeholder_, Gtk::PACK_EXPAND_WIDGET);
        placeholder_->show();
    }
}

}  // namespace kv
