// The voice button's symbol while conversation mode is on: a waveform whose
// bars light up one after another, over and over.
#pragma once

#include <gtkmm/drawingarea.h>

#include "ui/theme/clock_ticks.h"

namespace kv {

class VoiceWaveform : public Gtk::DrawingArea {
public:
    static constexpr int bars = 5;
    static constexpr double cycleSeconds = 1.0;
    static constexpr double restingOpacity = 0.35;

    explicit VoiceWaveform(int size);

    // The opacity of bar i at a time in seconds: full as its turn comes,
    // fading to the resting opacity before the next bar's turn.
    static double opacity(int i, double seconds);

private:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

    int size_;
    double seconds_ = 0;
    ClockTicks ticks_;
};

}  // namespace kv
