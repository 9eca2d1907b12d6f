/*
 * Ties a GTK frame callback to the view's map and unmap signals, and thins out the frames before
 * it calls tick_.
 */
#include "ui/theme/clock_ticks.h"

namespace kv {

ClockTicks::ClockTicks(Gtk::Widget& view, std::function<void()> tick) : view_(view), tick_(std::move(tick)) {
    mapped_ = view_.signal_map().connect([this] { start(); });
    unmapped_ = view_.signal_unmap().connect([this] { stop(); });
    // A view already on screen sends no map signal.
    if (view_.get_mapped()) start();
}

// The callbacks hold a bare this, and stop() uses the view, so the view must still exist here.
ClockTicks::~ClockTicks() {
    mapped_.disconnect();
    unmapped_.disconnect();
    stop();
}

void ClockTicks::start() {
    // An id of 0 means not running, so a second start adds nothing.
    if (!callback_) callback_ = gtk_widget_add_tick_callback(view_.gobj(), onFrame, this, nullptr);
}

void ClockTicks::stop() {
    if (callback_) gtk_widget_remove_tick_callback(view_.gobj(), callback_);
    callback_ = 0;
}

gboolean ClockTicks::onFrame(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<ClockTicks*>(data);
    const gint64 now = gdk_frame_clock_get_frame_time(clock);
    // Frame times are in microseconds: 50,000 are 50 ms.
    if (now - self->lastFrame_ >= 50'000) {  // at most 20 redraws a second
        self->lastFrame_ = now;
        self->tick_();
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace kv
