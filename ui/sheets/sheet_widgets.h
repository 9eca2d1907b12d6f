// Small builders the sheets share: labels with the sheets' text styles,
// boxes, icon buttons, dividers, and the connections a view holds.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/connection.h>

namespace kv::SheetWidgets {

void addClasses(Gtk::Widget& widget, std::initializer_list<const char*> classes);

// A left-aligned label; classes such as "size-12", "muted", "semibold".
Gtk::Label* label(const std::string& text, std::initializer_list<const char*> classes = {});
// The same, wrapping at word boundaries within its width.
Gtk::Label* wrapped(const std::string& text, std::initializer_list<const char*> classes = {});

// Keeps a label to one line, cut at the end, as wide as its place.
Gtk::Label* oneLine(Gtk::Label* label, Pango::EllipsizeMode mode = Pango::ELLIPSIZE_END);

Gtk::Box* hbox(int spacing);
Gtk::Box* vbox(int spacing);
// Takes the free width of a row.
Gtk::Widget* spacer();
// Takes the free height of a column.
Gtk::Widget* vspacer();
// A 1-pixel line in the hairline colour.
Gtk::Widget* hairline();
// A borderless button showing a symbol, with a tooltip.
Gtk::Button* symbolButton(std::string_view symbol, const std::string& tooltip, int padding, int pixelSize = 14);
// Removes (and so destroys) every child of the box.
void clear(Gtk::Box& box);
// Sets margins on all four sides.
void pad(Gtk::Widget& widget, int all);
void pad(Gtk::Widget& widget, int horizontal, int top, int bottom);

// The model connections of a view, cut when the view goes.
class Connections {
public:
    Connections() = default;
    ~Connections() { clear(); }
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;
    void add(sigc::connection c) { list_.push_back(std::move(c)); }
    void clear() {
        for (auto& c : list_) c.disconnect();
        list_.clear();
    }

private:
    std::vector<sigc::connection> list_;
};

// Runs a change made by the view itself without its change handlers
// answering it (while the view shows what the model holds).
class Guard {
public:
    bool active() const { return depth_ > 0; }
    void run(const std::function<void()>& change) {
        ++depth_;
        change();
        --depth_;
    }

private:
    int depth_ = 0;
};

}  // namespace kv::SheetWidgets
