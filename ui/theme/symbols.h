// The symbols the views name, mapped to the desktop's symbolic icons.
#pragma once

#include <gtkmm/image.h>

#include <string_view>

namespace kv::Symbols {

// The icon name for a symbol name ("chevron.left"); the name itself when the
// table has no row for it.
const char* iconName(std::string_view symbol);
// A symbolic icon image of the symbol at a pixel size; managed.
Gtk::Image* image(std::string_view symbol, int pixelSize);
// Shows another symbol in an image made by image().
void set(Gtk::Image& image, std::string_view symbol, int pixelSize);

}  // namespace kv::Symbols
