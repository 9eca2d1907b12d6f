/*
 * Builds the small GTK pieces the sheets are put together from. The builders return managed
 * widgets, so the container that receives one owns it and the caller frees nothing. The label
 * builders form a chain: label sets the classes and left alignment, wrapped starts from label, and
 * oneLine changes a label that already exists.
 */
#include "ui/sheets/sheet_widgets.h"

#include "ui/theme/style.h"
#include "ui/theme/symbols.h"

namespace kv::SheetWidgets {

void addClasses(Gtk::Widget& widget, std::initializer_list<const char*> classes) {
    auto style = widget.get_style_context();
    for (const char* c : classes) style->add_class(c);
}

Gtk::Label* label(const std::string& text, std::initializer_list<const char*> classes) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->set_xalign(0);
    l->set_halign(Gtk::ALIGN_START);
    addClasses(*l, classes);
    return l;
}

Gtk::Label* wrapped(const std::string& text, std::initializer_list<const char*> classes) {
    auto* l = label(text, classes);
    l->set_line_wrap(true);
    l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // The natural width is then about one character, so long text cannot push the sheet wider.
    l->set_max_width_chars(1);  // the width comes from the container, not the text
    // Replaces the start alignment set by label, which would leave the text in its tiny natural
    // width.
    l->set_halign(Gtk::ALIGN_FILL);
    return l;
}

Gtk::Label* oneLine(Gtk::Label* l, Pango::EllipsizeMode mode) {
    l->set_ellipsize(mode);
    l->set_max_width_chars(1);
    l->set_hexpand(true);
    l->set_halign(Gtk::ALIGN_FILL);
    return l;
}

Gtk::Box* hbox(int spacing) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, spacing); }
Gtk::Box* vbox(int spacing) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing); }

Gtk::Widget* spacer() {
    auto* s = Gtk::make_managed<Gtk::Box>();
    s->set_hexpand(true);
    return s;
}

Gtk::Widget* vspacer() {
    auto* s = Gtk::make_managed<Gtk::Box>();
    s->set_vexpand(true);
    return s;
}

Gtk::Widget* hairline() {
    auto* line = Gtk::make_managed<Gtk::Box>();
    line->get_style_context()->add_class("divider");
    // -1 leaves the width to the container; just the height is asked for.
    line->set_size_request(-1, 1);
    return line;
}

Gtk::Button* symbolButton(std::string_view symbol, const std::string& tooltip, int padding, int pixelSize) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_image(*Symbols::image(symbol, pixelSize));
    b->set_always_show_image(true);
    if (!tooltip.empty()) b->set_tooltip_text(tooltip);
    b->set_valign(Gtk::ALIGN_CENTER);
    // A click leaves the keyboard focus where it was, for example in a text field.
    b->set_focus_on_click(false);
    Style::hoverButton(*b, padding);
    return b;
}

// Pointers to the children kept elsewhere dangle afterwards. The loop walks a copy of the child
// list, so destroying while iterating does not disturb it.
void clear(Gtk::Box& box) {
    // Destroying a managed child also frees its C++ object.
    for (auto* child : box.get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
}

void pad(Gtk::Widget& widget, int all) { pad(widget, all, all, all); }

void pad(Gtk::Widget& widget, int horizontal, int top, int bottom) {
    widget.set_margin_start(horizontal);
    widget.set_margin_end(horizontal);
    widget.set_margin_top(top);
    widget.set_margin_bottom(bottom);
}

}  // namespace kv::SheetWidgets
