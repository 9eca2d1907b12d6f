// The window's row of columns. Width beyond the columns' least widths goes
// out from the leading edge on: each column in turn gets up to its natural
// width, and what is left goes to the columns that expand. A column is thus
// served before those after it: the page column gets room for an address
// before the assistant panel grows beyond its least width.
#pragma once

#include <gtkmm/container.h>

#include <vector>

namespace kv {

class ColumnRow : public Gtk::Container {
public:
    ColumnRow();

    // Adds a column at the trailing end; one that expands shares what the
    // others leave once each has its natural width.
    void append(Gtk::Widget& column, bool expands = false);

protected:
    GType child_type_vfunc() const override;
    void forall_vfunc(gboolean include_internals, GtkCallback callback, gpointer data) override;
    void on_add(Gtk::Widget* child) override;
    void on_remove(Gtk::Widget* child) override;
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    void on_size_allocate(Gtk::Allocation& allocation) override;

private:
    struct Column {
        Gtk::Widget* widget;
        bool expands;
    };
    std::vector<Column> shown() const;
    // The widths of the shown columns in a row of this width.
    std::vector<int> widths(int width) const;

    std::vector<Column> columns_;
};

}  // namespace kv
