/*
 * Lays its visible children side by side, without a window of its own. widths() alone decides how
 * a width is divided, and both the height request and the allocation go through it, so a column is
 * measured at the width it then gets. Hidden columns stay in the list but take no room, since
 * shown() filters them out of every size calculation.
 */
#include "ui/column_row.h"

#include <algorithm>

namespace kv {

ColumnRow::ColumnRow() {
    // Without an own window, children are placed in the parent window's coordinates, which is why
    // on_size_allocate() starts at the allocation's x and not at 0.
    set_has_window(false);
    set_redraw_on_allocate(false);
}

void ColumnRow::append(Gtk::Widget& column, bool expands) {
    columns_.push_back({&column, expands});
    column.set_parent(*this);
}

GType ColumnRow::child_type_vfunc() const { return Gtk::Widget::get_type(); }

void ColumnRow::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
    // The callback may remove the column (when the row is destroyed).
    const auto columns = columns_;
    for (const auto& c : columns) callback(GTK_WIDGET(c.widget->gobj()), data);
}

void ColumnRow::on_add(Gtk::Widget* child) { append(*child); }

void ColumnRow::on_remove(Gtk::Widget* child) {
    auto it = std::find_if(columns_.begin(), columns_.end(), [&](const Column& c) { return c.widget == child; });
    if (it == columns_.end()) return;
    // Read before unparenting: only a column that took up room makes a new layout necessary.
    const bool wasVisible = child->get_visible();
    columns_.erase(it);
    child->unparent();
    if (wasVisible) queue_resize();
}

std::vector<ColumnRow::Column> ColumnRow::shown() const {
    std::vector<Column> out;
    for (const auto& c : columns_)
        if (c.widget->get_visible()) out.push_back(c);
    return out;
}

// Three steps: least widths, then natural widths in order, then the rest to expanding columns.
// With width 1000 and least/natural widths 100/200, 300/400 and 200/250, the last two expanding,
// 400 is spare; 100, 100 and 50 go to natural widths and 75 each to the expanding ones, giving
// 200, 475 and 325. If the least widths alone exceed the width, both loops are skipped and the
// columns run past the end.
std::vector<int> ColumnRow::widths(int width) const {
    const auto columns = shown();
    std::vector<int> widths, naturals;
    int spare = width, expanding = 0;
    for (const auto& c : columns) {
        int least = 0, natural = 0;
        c.widget->get_preferred_width(least, natural);
        widths.push_back(least);
        naturals.push_back(natural);
        spare -= least;
        if (c.expands) ++expanding;
    }
    for (std::size_t i = 0; i < columns.size() && spare > 0; ++i) {
        const int more = std::min(spare, std::max(0, naturals[i] - widths[i]));
        widths[i] += more;
        spare -= more;
    }
    for (std::size_t i = 0; i < columns.size() && spare > 0 && expanding > 0; ++i) {
        if (!columns[i].expands) continue;
        // Dividing by the columns still waiting loses no pixel to rounding: 5 spare for two
        // columns goes out as 2, then 3.
        const int more = spare / expanding--;
        widths[i] += more;
        spare -= more;
    }
    return widths;
}

Gtk::SizeRequestMode ColumnRow::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void ColumnRow::get_preferred_width_vfunc(int& minimum, int& natural) const {
    minimum = natural = 0;
    for (const auto& c : shown()) {
        int least = 0, wanted = 0;
        c.widget->get_preferred_width(least, wanted);
        minimum += least;
        natural += wanted;
    }
}

// The height is ignored, as no column's width depends on it here.
void ColumnRow::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
    get_preferred_width_vfunc(minimum, natural);
}

void ColumnRow::get_preferred_height_vfunc(int& minimum, int& natural) const {
    int least = 0, wanted = 0;
    get_preferred_width_vfunc(least, wanted);
    // A height asked for without a width is the height at the row's least width.
    get_preferred_height_for_width_vfunc(least, minimum, natural);
}

void ColumnRow::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
    minimum = natural = 0;
    const auto columns = shown();
    const auto sizes = widths(width);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        int least = 0, wanted = 0;
        columns[i].widget->get_preferred_height_for_width(sizes[i], least, wanted);
        minimum = std::max(minimum, least);
        natural = std::max(natural, wanted);
    }
}

void ColumnRow::on_size_allocate(Gtk::Allocation& allocation) {
    set_allocation(allocation);
    const auto columns = shown();
    const auto sizes = widths(allocation.get_width());
    // The clip starts as the row's own area and grows by what each column draws, so drawing
    // outside an allocation, such as a shadow, is not cut off. A column's clip is read after its
    // size_allocate(), which sets it.
    GdkRectangle clip = *allocation.gobj();
    int x = allocation.get_x();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Gtk::Allocation place(x, allocation.get_y(), sizes[i], allocation.get_height());
        columns[i].widget->size_allocate(place);
        x += sizes[i];
        GdkRectangle drawn;
        gtk_widget_get_clip(GTK_WIDGET(columns[i].widget->gobj()), &drawn);
        gdk_rectangle_union(&clip, &drawn, &clip);
    }
    gtk_widget_set_clip(GTK_WIDGET(gobj()), &clip);
}

}  // namespace kv
