// What the page area lays over the shown tab's web view while a helper
// works in it: the rotating border in the helper's colour, the pointer that
// glides to where the helper acts, a ripple at each click, and the pill
// "<name> arbeitet hier" whose "Anhalten" stops the conversation. Only the
// pill takes clicks; everything else lets them through to the page.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "core/tab.h"
#include "ui/overlays/agent_painter.h"
#include "ui/overlays/glide.h"
#include "ui/overlays/spring.h"

namespace kv {

class AgentHub;
class ChatSession;
class NoxelMarkView;

class AgentGlow {
public:
    explicit AgentGlow(AgentHub& hub);
    ~AgentGlow();
    // Adds the canvas and the pill over the page layer's main child.
    void addTo(Gtk::Overlay& pageLayer);
    // The tab shown (none: nothing drawn).
    void setTab(std::shared_ptr<BrowserTab> tab);

    // For tests.
    bool shown() const { return session_ != nullptr; }
    Rgba colour() const { return colour_; }
    std::string pillText() const { return pillText_.get_text(); }
    Gtk::Button& stopButton() { return stop_; }
    Gtk::Widget& pill() { return pill_; }
    Gtk::Widget& canvas() { return canvas_; }
    std::optional<PagePoint> pointerShown() const;
    bool rippleRunning() const { return rippleStart_ != 0; }
    bool gliding() const { return glide_.has_value(); }

private:
    class Canvas : public Gtk::DrawingArea {
    public:
        explicit Canvas(AgentGlow& glow) : glow_(glow) {}
        bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

    private:
        AgentGlow& glow_;
    };

    void update();
    void onPointer();
    // The border turns on a timer of its own; the frame clock ticks only
    // while the pointer glides or a ripple plays.
    void startBorder();
    void startMotion();
    void stopTimers();
    void invalidatePointer();
    // The pointer's area at its current point, label and shadow included.
    Box pointerArea() const;
    void flushDirty();
    // The pill's place in the canvas's coordinates.
    Box pillBox() const;
    void pillMoved();
    static gboolean turnBorder(gpointer self);
    static gboolean motionTick(GtkWidget*, GdkFrameClock* clock, gpointer self);

    AgentHub& hub_;
    std::shared_ptr<BrowserTab> tab_;
    std::shared_ptr<ChatSession> session_;
    Rgba colour_{};
    std::string name_;
    Box pointerExtent_{};  // the pointer's area for the point (0, 0), measured once per name

    Canvas canvas_{*this};
    AgentPainter painter_;
    Gtk::Box pill_{Gtk::ORIENTATION_HORIZONTAL, 10};
    // The pill's working mark pulses on the border's timer, so that both
    // are drawn in the same frames.
    NoxelMarkView* pillMark_ = nullptr;
    gint64 lastPulse_ = 0;
    Gtk::Label pillText_;
    Gtk::Button stop_;
    Box pillShadow_{};  // where the pill's shadow was last drawn

    std::optional<Spring2D> pointer_;
    // A move the tab asked to glide evenly; the spring rests meanwhile.
    std::optional<Glide2D> glide_;
    gint64 glideStart_ = 0;
    gint64 rippleStart_ = 0;  // frame time the current ripple started, 0 when none plays
    bool rippleNew_ = false;
    double angle_ = 0;
    gint64 lastFrame_ = 0;
    guint borderTimer_ = 0, motionTick_ = 0;
    std::vector<Box> dirty_;

    std::vector<sigc::connection> connections_, tabConnections_, sessionConnections_;
};

}  // namespace kv
