// The window's style sheet, made from the palette, and the styles views
// give single widgets.
#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace kv::Style {

// The whole style sheet: a colour definition per palette entry, then the
// rules of the views.
std::string sheet();
// Installs the style sheet for the screen and the dark scheme; once.
void install();

// The borderless button look: a rounded highlight on hover and while
// pressed, the label inset by padding (0…16 px) on every side.
void hoverButton(Gtk::Widget& button, int padding);
// A button without any chrome of its own.
void plainButton(Gtk::Widget& button);
// Rules for this widget alone (its colours that depend on a helper);
// replaces the widget's earlier rules. The selector is "*" for the widget.
void setOwnRules(Gtk::Widget& widget, const std::string& declarations);

}  // namespace kv::Style
