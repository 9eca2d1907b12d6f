// Drives a clock-driven animation of a view: calls back at most 20 times a
// second while the view is on screen, and not at all while it is not.
#pragma once

#include <gtkmm/widget.h>

#include <functional>

#include <sigc++/connection.h>

namespace kv {

class ClockTicks {
public:
    ClockTicks(Gtk::Widget& view, std::function<void()> tick);
    ~ClockTicks();
    ClockTicks(const ClockTicks&) = delete;
    ClockTicks& operator=(const ClockTicks&) = delete;

private:
    void start();
    void stop();
    static gboolean onFrame(GtkWidget* widget, GdkFrameClock* clock, gpointer self);

    Gtk::Widget& view_;
    std::function<void()> tick_;
    guint callback_ = 0;
    gint64 lastFrame_ = 0;
    sigc::connection mapped_, unmapped_;
};

}  // namespace kv
