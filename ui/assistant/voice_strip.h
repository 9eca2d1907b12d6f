// The composer's voice strip: a problem of the voice mode, or while the mode
// is on a level meter with what was heard, or who speaks with "Leise".
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <array>
#include <vector>

#include <sigc++/connection.h>

#include "agents/helper.h"
#include "ui/assistant/voice_strip_state.h"
#include "ui/theme/colour.h"

namespace kv {

class Voice;
class Speaker;

// Five bars whose heights follow the microphone level, easing over 0.12 s.
class LevelMeter : public Gtk::DrawingArea {
public:
    static constexpr int slotHeight = 22;
    static constexpr double easeSeconds = 0.12;

    explicit LevelMeter(Rgba colour);
    ~LevelMeter() override;
    void setLevel(float level);
    void setColour(Rgba colour);
    const std::array<double, 5>& shownHeights() const { return shown_; }

private:
    void on_size_allocate(Gtk::Allocation& allocation) override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    static gboolean tick(GtkWidget*, GdkFrameClock* clock, gpointer self);

    Rgba colour_;
    std::array<double, 5> from_{}, to_{}, shown_{};
    gint64 start_ = 0;
    guint tick_ = 0;
};

class VoiceStrip : public Gtk::Box {
public:
    VoiceStrip(Voice& voice, Speaker& speaker, const Helper& helper);
    ~VoiceStrip() override;

    // The panel's helper now: another one, or the same renamed or recoloured.
    void setHelper(const Helper& helper);

    const VoiceStripState& state() const { return state_; }
    Gtk::Button& quietButton() { return quiet_; }
    Gtk::Label& statusLabel() { return status_; }

private:
    void update();
    void paintInHelperColour();

    Voice& voice_;
    Speaker& speaker_;
    Helper helper_;
    VoiceStripState state_;
    Gtk::Box problem_{Gtk::ORIENTATION_HORIZONTAL, 5};
    Gtk::Label problemText_;
    Gtk::Box strip_{Gtk::ORIENTATION_HORIZONTAL, 8};
    LevelMeter meter_;
    Gtk::Label status_;
    Gtk::Button quiet_{"Leise"};
    Gtk::Box rest_;  // the flexible space after "Leise"
    std::vector<sigc::connection> connections_;
};

}  // namespace kv
