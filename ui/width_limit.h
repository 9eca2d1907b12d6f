// A box that asks for a natural width of its own, whatever its content would
// like, and only as much minimum width as its content needs (or a least width
// of its own, when that is more): as wide as its design where there is room,
// narrower where there is none, and never wider than the design because of a
// long text.
#pragma once

#include <gtkmm/box.h>

namespace kv {

class WidthLimit : public Gtk::Box {
public:
    explicit WidthLimit(int naturalWidth, int leastWidth = 0);

protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;

private:
    void limit(int& minimum, int& natural) const;

    int natural_, least_;
};

}  // namespace kv
