#include "ui/width_limit.h"

#include <algorithm>

namespace kv {

WidthLimit::WidthLimit(int naturalWidth) : natural_(naturalWidth) {}

void WidthLimit::get_preferred_width_vfunc(int& minimum, int& natural) const {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    natural = std::max(minimum, natural_);
}

void WidthLimit::get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const {
    Gtk::Box::get_preferred_width_for_height_vfunc(height, minimum, natural);
    natural = std::max(minimum, natural_);
}

}  // namespace kv
