/*
 * Builds the whole view once, in the constructor, as a scrolling column from the helper's mark
 * down to the line about its notes. The helper is read here and not kept, so a later change to it
 * does not reach a view already built. A click on a suggestion hands its text to ask_, which the
 * view holds for as long as it lives.
 */
#include "ui/assistant/empty_chat.h"

#include <gtkmm/label.h>

#include "ui/assistant/empty_chat_content.h"
#include "ui/glowing_mark.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"

namespace kv {

EmptyChat::EmptyChat(const Helper& helper, std::function<void(const std::string&)> ask) : ask_(std::move(ask)) {
    set_name("empty-chat");
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    set_vexpand(true);
    const Rgba colour = Theme::helperColour(helper.hue);
    const std::string colourCss = colour.css();

    // An empty box as headroom: its 40 pixels and the column's spacing of 16 put the mark 56
    // pixels down.
    auto* top = Gtk::make_managed<Gtk::Box>();
    top->set_size_request(-1, 40);
    column_.pack_start(*top, Gtk::PACK_SHRINK);

    column_.pack_start(*Gtk::make_managed<GlowingMarkView>(colour, 56, colour.opacity(0.5), 18), Gtk::PACK_SHRINK);

    auto* name = Gtk::make_managed<Gtk::Label>(helper.name);
    name->get_style_context()->add_class("empty-name");
    // A long name wraps within the panel instead of widening it.
    name->set_line_wrap(true);
    name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // Asks for a natural width of one character, so the length of the name does not count; the
    // label still wraps at the width it is given.
    name->set_max_width_chars(1);
    name->set_justify(Gtk::JUSTIFY_CENTER);
    column_.pack_start(*name, Gtk::PACK_SHRINK);

    auto* instructions = Gtk::make_managed<Gtk::Label>(helper.instructions);
    instructions->get_style_context()->add_class("empty-instructions");
    instructions->set_line_wrap(true);
    instructions->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    instructions->set_justify(Gtk::JUSTIFY_CENTER);
    instructions->set_max_width_chars(1);  // wraps at the panel's width
    instructions->set_margin_start(28);
    instructions->set_margin_end(28);
    column_.pack_start(*instructions, Gtk::PACK_SHRINK);

    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    rows->set_margin_start(16);
    rows->set_margin_end(16);
    rows->set_margin_top(8);
    for (const auto& s : EmptyChatContent::suggestions) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        Style::plainButton(*button);
        button->get_style_context()->add_class("suggestion");
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
        content->set_size_request(-1, 34);
        auto* icon = Symbols::image(s.symbol, 14);
        icon->set_size_request(18, -1);
        // The colour depends on the helper, so it is set on the icon itself rather than through a
        // style class.
        Style::setOwnRules(*icon, "color: " + colourCss + ";");
        content->pack_start(*icon, Gtk::PACK_SHRINK);
        auto* text = Gtk::make_managed<Gtk::Label>(s.text);
        text->set_xalign(0);
        // Lets the label shrink below its text's width, so a narrow panel cuts a long suggestion
        // short.
        text->set_ellipsize(Pango::ELLIPSIZE_END);
        content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
        button->add(*content);
        // The handler owns a copy of the text but reaches ask_ through this. ask_ must hold a
        // callable, as calling an empty std::function throws.
        button->signal_clicked().connect([this, text = std::string(s.text)] { ask_(text); });
        rows->pack_start(*button, Gtk::PACK_SHRINK);
        // Plain pointers for suggestions(); the managed buttons belong to their containers.
        suggestions_.push_back(button);
    }
    column_.pack_start(*rows, Gtk::PACK_SHRINK);

    // Without notes the line is empty and no row is added, which also avoids a stray gap from the
    // column's spacing.
    if (auto line = EmptyChatContent::notesLine(helper.memory.size()); !line.empty()) {
        auto* notes = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 5);
        notes->set_halign(Gtk::ALIGN_CENTER);
        notes->get_style_context()->add_class("notes-line");
        notes->pack_start(*Symbols::image("brain", 11), Gtk::PACK_SHRINK);
        notes->pack_start(*Gtk::make_managed<Gtk::Label>(line), Gtk::PACK_SHRINK);
        column_.pack_start(*notes, Gtk::PACK_SHRINK);
    }
    add(column_);
    show_all_children();
}

}  // namespace kv
