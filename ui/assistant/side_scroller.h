// A row that scrolls sideways without a scroll bar, as the panel's helper
// chips do when they do not all fit: the wheel scrolls it, and where more
// lies beyond an edge the content fades out into the background there.
#pragma once

#include <gtkmm/adjustment.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include "ui/theme/colour.h"

namespace kv {

class SideScroller : public Gtk::Overlay {
public:
    static constexpr int fadeWidth = 24;

    // content: the row; background: the colour around the scroller.
    SideScroller(Gtk::Widget& content, Rgba background);

    Glib::RefPtr<Gtk::Adjustment> offset() { return scroller_.get_hadjustment(); }

private:
    // The fade at one edge, drawn while more lies beyond it. It has no
    // window of its own, so the pointer reaches the row below it.
    class Fade : public Gtk::Widget {
    public:
        Fade(SideScroller& owner, bool trailing);

    private:
        void get_preferred_width_vfunc(int& minimum, int& natural) const override;
        void get_preferred_height_vfunc(int& minimum, int& natural) const override;
        bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
        SideScroller& owner_;
        bool trailing_;
    };

    bool moreBeyond(bool trailing);
    bool wheel(GdkEventScroll* event);

    Rgba background_;
    Gtk::ScrolledWindow scroller_;
    // Managed, so they go with the overlay: as members they would be taken
    // out of it while it is half destroyed.
    Fade* leading_;
    Fade* trailing_;
};

}  // namespace kv
