// The thumbnail of what the helper saw in a tool row.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/drawingarea.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/theme/colour.h"

namespace kv {

class Thumbnail : public Gtk::DrawingArea {
public:
    struct Size {
        double width, height;
        bool operator==(const Size&) const = default;
    };
    // 170 high unless that would be wider than 260, then 260 wide; none for
    // an image without height.
    static std::optional<Size> displaySize(double imageWidth, double imageHeight);
    // The size shown in a place of the width: the display size, or narrower
    // in the same proportions where the place is narrower.
    Size fitted(double width) const;
    // The view of the image bytes, or null when they do not decode to an
    // image with a height.
    static Thumbnail* create(const std::string& bytes, Rgba colour);

    // Takes the image's reference.
    Thumbnail(GdkPixbuf* image, Size size, Rgba colour);
    ~Thumbnail() override;
    void setColour(const Rgba& colour);

private:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;

    GdkPixbuf* image_;
    Size size_;
    Rgba colour_;
};

}  // namespace kv
