/*
 * Lets the box measure its content as usual, then corrects both width requests through limit().
 */
#include "ui/width_limit.h"

#include <algorithm>

namespace kv {

WidthLimit::WidthLimit(int naturalWidth, int leastWidth) : natural_(naturalWidth), least_(leastWidth) {}

// With natural 400 and least 200, a request of 150/900 becomes 200/400, and 500/900 becomes
// 500/500: natural may not fall below minimum.
void WidthLimit::limit(int& minimum, int& natural) const {
    minimum = std::max(minimum, least_);
    natural = std::max(minimum, natural_);
}

void WidthLimit::get_preferred_width_vfunc(int& minimum, int& natural) const {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    limit(minimum, natural);
}

void WidthLimit::get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const {
    Gtk::Box::get_preferred_width_for_height_vfunc(height, minimum, natural);
    limit(minimum, natural);
}

}  // namespace kv
