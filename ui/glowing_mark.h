// The logo with a soft glow around it, as the start page and the empty
// conversation show it.
#pragma once

#include <gtkmm/drawingarea.h>

#include "ui/theme/colour.h"

namespace kv {

// The mark takes size × size; its glow is drawn beyond, over the neighbours'
// space, as a shadow would be.
class GlowingMarkView : public Gtk::DrawingArea {
public:
    GlowingMarkView(Rgba colour, int size, Rgba glow, int radius);

private:
    void on_size_allocate(Gtk::Allocation& allocation) override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    Rgba colour_, glow_;
    int size_, radius_;
};

}  // namespace kv
