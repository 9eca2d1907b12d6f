// The thin load-progress line along the top of the page area: a gradient
// bar never narrower than 8 % with a glow, easing to each new progress.
#pragma once

#include <gtkmm/drawingarea.h>

#include <cairo.h>

namespace kv {

class ProgressLine : public Gtk::DrawingArea {
public:
    static constexpr double height = 2.5;
    static constexpr double glow = 4;
    static constexpr double easeSeconds = 0.25;

    ProgressLine();
    ~ProgressLine() override;
    // Eases the bar to the new progress (0…1).
    void setProgress(double progress);
    // Jumps without easing, as when a load starts.
    void reset(double progress);
    double shownProgress() const { return shown_; }

    // The bar's width for a progress in an area of the given width.
    static double barWidth(double progress, double available);
    // Draws the bar and its glow for a shown progress.
    static void draw(cairo_t* cr, double width, double progress);

private:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    static gboolean tick(GtkWidget*, GdkFrameClock* clock, gpointer self);
    double from_ = 0, to_ = 0, shown_ = 0;
    gint64 start_ = 0;
    guint tick_ = 0;
};

}  // namespace kv
