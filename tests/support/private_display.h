// An X display of its own (Xvfb) for one program under test, so that its
// window is the only one on the screen, and pictures of that screen.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/xvfb_server.h"

namespace kv::test {

class PrivateDisplay {
public:
    PrivateDisplay(int width, int height);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":<n>", for the program's DISPLAY.
    const std::string& name() const { return server_.name(); }
    // The whole screen as it is now.
    std::shared_ptr<GdkPixbuf> shot();

private:
    XvfbServer server_;
    GdkDisplay* display_ = nullptr;
};

// One pixel of a picture: red, green, blue.
struct Pixel {
    int r = 0, g = 0, b = 0;
    // Each component within tolerance of the colour's.
    bool near(int red, int green, int blue, int tolerance = 12) const;
    bool operator==(const Pixel&) const = default;
};
Pixel pixelAt(GdkPixbuf* picture, int x, int y);

}  // namespace kv::test
