/*
 * Builds the widgets for one chat entry and keeps them in step with it. The constructor fills the
 * row through build(), and update() does so again when a different entry takes the row over;
 * smaller changes are found by comparing with the copy in shown_ and applied to the widgets
 * already there. The child pointers that build() sets say what the row holds, so update() and
 * setColour() test them for null instead of asking for the kind. Tool rows have a second stage,
 * showToolState(), which replaces the status mark and the thumbnail while the line itself stays.
 */
#include "ui/assistant/message_row.h"

#include "ui/assistant/thumbnail.h"
#include "ui/markdown/markdown_view.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/symbols.h"

namespace kv {
namespace {

Gtk::Label* wrapping(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_line_wrap(true);
    // A long word without spaces, such as a URL, may break inside; otherwise its length would set
    // the row's least width.
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_xalign(0);
    label->set_selectable(true);
    label->set_can_focus(false);
    label->get_style_context()->add_class(cssClass);
    return label;
}

}  // namespace

MessageRow::MessageRow(Browser& browser, const ChatMessage& message, Rgba colour)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), browser_(browser), shown_(message), colour_(colour) {
    get_style_context()->add_class("message-row");
    get_style_context()->add_class(std::string(ChatMessage::rawValue(message.kind)));
    build();
}

void MessageRow::build() {
    using K = ChatMessage::Kind;
    switch (shown_.kind) {
        case K::user: {
            label_ = wrapping(shown_.text, "user-bubble");
            label_->set_halign(Gtk::ALIGN_END);
            label_->set_margin_start(40);
            pack_start(*label_, Gtk::PACK_SHRINK);
            break;
        }
        case K::assistant: {
            markdown_ = Gtk::make_managed<MarkdownView>(browser_);
            markdown_->set_margin_start(2);
            markdown_->set_margin_end(2);
            markdown_->setText(shown_.text);
            pack_start(*markdown_, Gtk::PACK_SHRINK);
            break;
        }
        case K::tool: {
            set_spacing(6);
            toolLine_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
            toolLine_->get_style_context()->add_class("tool-line");
            status_ = Gtk::make_managed<Gtk::Box>();
            // The slot is at least 14 wide, above the 13 and 11 that showToolState() asks for its
            // marks, so the text beside it keeps its place when one mark replaces another.
            status_->set_size_request(14, -1);
            toolLine_->pack_start(*status_, Gtk::PACK_SHRINK);
            label_ = Gtk::make_managed<Gtk::Label>(shown_.text);
            label_->set_ellipsize(Pango::ELLIPSIZE_END);
            label_->set_single_line_mode(true);
            label_->set_xalign(0);
            label_->set_hexpand(true);
            toolLine_->pack_start(*label_, Gtk::PACK_EXPAND_WIDGET);
            pack_start(*toolLine_, Gtk::PACK_SHRINK);
            // Needs status_ and toolLine_ set, and comes after the line is packed so that a
            // thumbnail lands below it.
            showToolState();
            break;
        }
        case K::error: {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
            row->get_style_context()->add_class("error-row");
            auto* mark = Symbols::image("exclamationmark.triangle.fill", 12);
            mark->set_valign(Gtk::ALIGN_START);
            row->pack_start(*mark, Gtk::PACK_SHRINK);
            label_ = wrapping(shown_.text, "error-text");
            row->pack_start(*label_, Gtk::PACK_EXPAND_WIDGET);
            pack_start(*row, Gtk::PACK_SHRINK);
            break;
        }
        case K::info: {
            label_ = wrapping(shown_.text, "info-row");
            label_->set_xalign(0.5);
            label_->set_justify(Gtk::JUSTIFY_CENTER);
            label_->set_hexpand(true);
            pack_start(*label_, Gtk::PACK_SHRINK);
            break;
        }
    }
    // Children start hidden in GTK 3, and update() also builds into a row that is already on
    // screen.
    show_all();
}

// Throws away the old mark and thumbnail and makes new ones from shown_. A colour change comes
// through here too, so it decodes the picture again.
void MessageRow::showToolState() {
    // get_children() returns a list of its own, so destroying the children does not disturb the
    // loop.
    for (auto* child : status_->get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
    Gtk::Widget* mark;
    if (!shown_.done) {
        mark = Gtk::make_managed<WorkingNoxelView>(colour_, 13);
    } else {
        auto* image = Symbols::image(shown_.failed ? "xmark.circle.fill" : "checkmark.circle.fill", 11);
        image->get_style_context()->add_class(shown_.failed ? "tool-failed" : "tool-ok");
        mark = image;
    }
    status_->pack_start(*mark, Gtk::PACK_EXPAND_WIDGET);
    mark->show();
    // The label cuts long text with an ellipsis; without a detail the tooltip gives that text in
    // full.
    toolLine_->set_tooltip_text(shown_.detail.value_or(shown_.text));

    const bool hadImage = thumbnail_ != nullptr;
    if (hadImage) gtk_widget_destroy(GTK_WIDGET(thumbnail_->gobj()));
    // From the destroy above until this assignment thumbnail_ points to a dead widget. It ends up
    // null without an image, or when the bytes do not decode.
    thumbnail_ = shown_.image ? Thumbnail::create(*shown_.image, colour_) : nullptr;
    if (thumbnail_) {
        pack_start(*thumbnail_, Gtk::PACK_SHRINK);
        thumbnail_->show();
    }
}

bool MessageRow::update(const ChatMessage& message) {
    if (message.kind != shown_.kind || message.id != shown_.id) {
        for (auto* child : get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
        // build() sets only the pointers its kind needs. One left over from the old kind would
        // lead a later update() or showToolState() to a destroyed widget.
        label_ = nullptr;
        markdown_ = nullptr;
        toolLine_ = status_ = nullptr;
        thumbnail_ = nullptr;
        shown_ = message;
        build();
        return true;
    }
    // Sizes first: a streamed delta is found without comparing the text.
    const bool textChanged = message.text.size() != shown_.text.size() || message.text != shown_.text;
    const bool toolChanged = message.done != shown_.done || message.failed != shown_.failed ||
                             message.detail != shown_.detail || message.image != shown_.image;
    if (!textChanged && !toolChanged) return false;
    if (textChanged) shown_.text = message.text;
    shown_.done = message.done;
    shown_.failed = message.failed;
    shown_.detail = message.detail;
    shown_.image = message.image;
    if (textChanged) {
        if (markdown_) markdown_->setText(shown_.text);
        else if (label_) label_->set_text(shown_.text);
    }
    // A change of text alone counts as well, because the tooltip falls back to the text.
    if (toolLine_ && (toolChanged || textChanged)) showToolState();
    return true;
}

// Only tool rows paint with the colour, in the working mark and the thumbnail. Other rows just
// keep it, ready for when update() rebuilds them as a tool row.
void MessageRow::setColour(const Rgba& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    if (toolLine_) showToolState();
}

}  // namespace kv
