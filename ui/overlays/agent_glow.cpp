/*
 * Shows which helper works in the shown tab and moves its pointer. Observers on the hub, the tab
 * and the session call update() or onPointer(), which set the state and start two clocks: a
 * timeout that turns the border and a frame tick that runs while the pointer moves or a ripple
 * plays. Both change the state and queue the areas concerned; Canvas::on_draw() paints from that
 * state. session_ is the switch for it all: without it no clock starts and the canvas draws
 * nothing.
 */
#include "ui/overlays/agent_glow.h"

#include <cmath>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "tools/tool_call.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/noxel_mark.h"
#include "ui/theme/style.h"
#include "ui/theme/theme.h"

namespace kv {
namespace {

constexpr double rippleSeconds = 0.6;
constexpr guint borderIntervalMs = 34;  // at most 30 redraws a second

cairo_t* measureContext() {
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    return cr;
}

}  // namespace

AgentGlow::AgentGlow(AgentHub& hub) : hub_(hub) {
    canvas_.set_name("agent-glow");
    canvas_.set_no_show_all(true);

    pill_.get_style_context()->add_class("agent-pill");
    pill_.set_halign(Gtk::ALIGN_CENTER);
    pill_.set_valign(Gtk::ALIGN_END);
    pill_.set_margin_bottom(18);
    pillMark_ = Gtk::make_managed<NoxelMarkView>(Theme::noxel, 18, NoxelMark::workingPhase(NoxelMark::clockSeconds()));
    pill_.pack_start(*pillMark_, Gtk::PACK_SHRINK);
    pillText_.get_style_context()->add_class("pill-text");
    pill_.pack_start(pillText_, Gtk::PACK_SHRINK);
    stop_.set_label("Anhalten");
    Style::plainButton(stop_);
    stop_.get_style_context()->add_class("stop-pill");
    stop_.set_valign(Gtk::ALIGN_CENTER);
    stop_.signal_clicked().connect([this] {
        if (session_) session_->stop();
    });
    pill_.pack_start(stop_, Gtk::PACK_SHRINK);
    // show_all() has to come before set_no_show_all(), which would make it do nothing. The
    // children are then visible, and pill_.show() alone brings up the whole pill later.
    pill_.show_all();
    pill_.set_no_show_all(true);
    pill_.hide();
    // The canvas under the pill draws its shadow from a picture made once,
    // instead of blurring it anew each time the border beside it turns.
    pill_.signal_size_allocate().connect([this](Gtk::Allocation&) { pillMoved(); });

    connections_.push_back(hub_.sessions.observe([this] { update(); }));
    connections_.push_back(hub_.helpers.observe([this] { update(); }));
}

AgentGlow::~AgentGlow() {
    // The observers and both clocks hold a bare pointer to this object, so all are cut off before
    // the members go.
    for (auto* list : {&connections_, &tabConnections_, &sessionConnections_})
        for (auto& c : *list) c.disconnect();
    stopTimers();
}

void AgentGlow::addTo(Gtk::Overlay& layer) {
    layer.add_overlay(canvas_);
    layer.set_overlay_pass_through(canvas_, true);
    layer.add_overlay(pill_);
}

void AgentGlow::setTab(std::shared_ptr<BrowserTab> tab) {
    if (tab == tab_) return;
    for (auto& c : tabConnections_) c.disconnect();
    tabConnections_.clear();
    tab_ = std::move(tab);
    pointer_.reset();
    glide_.reset();
    rippleStart_ = 0;
    if (tab_) {
        tabConnections_.push_back(tab_->agentSessionID.observe([this] { update(); }));
        tabConnections_.push_back(tab_->agentPointer.observe([this] { onPointer(); }));
        // A click without a pointer is ignored. The comma keeps both steps under the if; the
        // ripple's start time is set by the next tick.
        tabConnections_.push_back(tab_->agentClicks.observe([this] {
            if (pointer_) rippleNew_ = true, startMotion();
        }));
    }
    // update() goes first, as it sets the session that startMotion() asks for and measures the
    // label whose area onPointer() marks.
    update();
    onPointer();
}

void AgentGlow::update() {
    std::shared_ptr<ChatSession> session;
    if (tab_)
        if (const auto& id = tab_->agentSessionID.get()) {
            session = hub_.session(*id);
            if (!session)
                if (auto test = Tools::testSessionFor("test"); test && test->id == *id) session = test;
        }
    if (session != session_) {
        for (auto& c : sessionConnections_) c.disconnect();
        sessionConnections_.clear();
        session_ = session;
        if (session_) sessionConnections_.push_back(session_->helperID.observe([this] { update(); }));
    }
    if (!session_) {
        stopTimers();
        canvas_.hide();
        pill_.hide();
        return;
    }
    const auto helper = hub_.helper(session_->helperID.get());
    colour_ = Theme::helperColour(helper.hue);
    // Measured again for a new name or when nothing was measured yet. The old area is marked
    // first, while the old extent still holds.
    if (helper.name != name_ || pointerExtent_.width == 0) {
        if (pointer_) invalidatePointer();
        name_ = helper.name;
        pointerExtent_ = AgentPainter::pointerBox(measureContext(), 0, 0, name_);
    }
    pillText_.set_text(helper.name + " arbeitet hier");
    pillMark_->setColour(colour_);
    Style::setOwnRules(pill_, "box-shadow: inset 0 0 0 1px " + colour_.opacity(0.5).css() + ";");
    canvas_.show();
    pill_.show();
    angle_ = AgentPainter::angleAt(NoxelMark::clockSeconds());
    canvas_.queue_draw();
    startBorder();
    // Takes up a move or ripple that was asked for while there was no session and so no tick.
    if (pointer_ && (rippleNew_ || !pointer_->atRest())) startMotion();
}

std::optional<PagePoint> AgentGlow::pointerShown() const {
    if (!pointer_) return std::nullopt;
    return PagePoint{pointer_->x, pointer_->y};
}

void AgentGlow::onPointer() {
    const auto& p = tab_ ? tab_->agentPointer.get() : std::nullopt;
    if (!p) {
        if (pointer_) invalidatePointer();
        pointer_.reset();
        glide_.reset();
        rippleStart_ = 0;
        return;
    }
    if (!pointer_) {
        // The first appearance lands at once and plays one ripple.
        pointer_ = Spring2D{p->x, p->y, 0, 0, p->x, p->y};
        rippleNew_ = true;
    } else if (const double seconds = tab_->glideSeconds(); seconds > 0) {
        // The glide starts from the point shown now, even in the middle of another move. The
        // spring is set to the same point without speed, with the target already in place.
        glide_ = Glide2D{pointer_->x, pointer_->y, p->x, p->y, seconds};
        glideStart_ = g_get_monotonic_time();
        *pointer_ = Spring2D{pointer_->x, pointer_->y, 0, 0, p->x, p->y};
    } else {
        // Just the target changes: position and speed are kept, so the spring heads for the new
        // point without a jump.
        glide_.reset();
        pointer_->targetX = p->x;
        pointer_->targetY = p->y;
    }
    invalidatePointer();
    startMotion();
}

Box AgentGlow::pointerArea() const {
    if (!pointer_) return {};
    // The extent was measured for (0, 0), so it begins at -4; with the pointer at x 120.7 the area
    // begins at 120 - 4 = 116.
    Box b = pointerExtent_;
    b.x += int(std::floor(pointer_->x));
    b.y += int(std::floor(pointer_->y));
    return b;
}

void AgentGlow::invalidatePointer() {
    if (!pointer_) return;
    // motionTick() calls this before and after a move, so that the place left and the place
    // reached are both redrawn.
    dirty_.push_back(pointerArea());
    dirty_.push_back(AgentPainter::rippleBox(pointer_->x, pointer_->y));
}

void AgentGlow::flushDirty() {
    for (const auto& b : dirty_) canvas_.queue_draw_area(b.x, b.y, b.width, b.height);
    dirty_.clear();
}

void AgentGlow::startBorder() {
    if (!borderTimer_ && session_) borderTimer_ = g_timeout_add(borderIntervalMs, turnBorder, this);
}

void AgentGlow::startMotion() {
    if (!motionTick_ && session_) {
        // With 0 the first tick takes a dt of 0; the time since the last motion would otherwise
        // count as one huge step.
        lastFrame_ = 0;
        motionTick_ = gtk_widget_add_tick_callback(GTK_WIDGET(canvas_.gobj()), motionTick, this, nullptr);
    }
    flushDirty();
}

void AgentGlow::stopTimers() {
    if (borderTimer_) g_source_remove(borderTimer_);
    if (motionTick_) gtk_widget_remove_tick_callback(GTK_WIDGET(canvas_.gobj()), motionTick_);
    borderTimer_ = motionTick_ = 0;
}

gboolean AgentGlow::turnBorder(gpointer data) {
    auto* self = static_cast<AgentGlow*>(data);
    // The border turns with the clock, so every overlay shows the same
    // angle; only the ring's thin band changes, the glow stays.
    const double seconds = NoxelMark::clockSeconds();
    self->angle_ = AgentPainter::angleAt(seconds);
    for (const auto& b : self->painter_.ringBoxes()) self->canvas_.queue_draw_area(b.x, b.y, b.width, b.height);
    // The mark at most 20 times a second, like every working mark.
    const gint64 now = g_get_monotonic_time();
    // In microseconds. With ticks 34 ms apart the first falls short of 50 ms and the second, at
    // 68, passes, which gives about 15 changes a second.
    if (now - self->lastPulse_ >= 50'000) {
        self->lastPulse_ = now;
        self->pillMark_->setPhase(NoxelMark::workingPhase(seconds));
    }
    return G_SOURCE_CONTINUE;
}

gboolean AgentGlow::motionTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<AgentGlow*>(data);
    const gint64 now = gdk_frame_clock_get_frame_time(clock);
    const double dt = self->lastFrame_ ? (now - self->lastFrame_) / 1e6 : 0;
    self->lastFrame_ = now;
    bool busy = false;
    if (self->pointer_) {
        if (self->rippleNew_) {
            self->rippleNew_ = false;
            self->rippleStart_ = now;
        }
        // Both are read before the step, so the frame in which the motion ends still marks the
        // area and wipes the last picture.
        const bool moving = self->glide_ || !self->pointer_->atRest();
        const bool rippling = self->rippleStart_ != 0;
        if (moving || rippling) self->invalidatePointer();
        if (self->glide_) {
            // Counted from the glide's start, not summed from dt, so dropped frames do not make it
            // longer.
            const double elapsed = (g_get_monotonic_time() - self->glideStart_) / 1e6;
            self->pointer_->x = self->glide_->xAt(elapsed);
            self->pointer_->y = self->glide_->yAt(elapsed);
            if (self->glide_->doneAt(elapsed)) self->glide_.reset();
        } else if (moving) {
            self->pointer_->step(dt);
        }
        if (rippling && (now - self->rippleStart_) / 1e6 >= rippleSeconds) self->rippleStart_ = 0;
        if (moving || rippling) self->invalidatePointer();
        busy = self->rippleNew_ || self->rippleStart_ != 0 || !self->pointer_->atRest();
    }
    self->flushDirty();
    if (busy && self->session_) return G_SOURCE_CONTINUE;
    // Returning G_SOURCE_REMOVE ends the tick, so its id must be cleared or startMotion() would
    // take it for running and start no other.
    self->motionTick_ = 0;
    return G_SOURCE_REMOVE;
}

Box AgentGlow::pillBox() const {
    if (!pill_.get_visible()) return {};
    const auto p = pill_.get_allocation(), c = canvas_.get_allocation();
    return {p.get_x() - c.get_x(), p.get_y() - c.get_y(), p.get_width(), p.get_height()};
}

void AgentGlow::pillMoved() {
    const Box pill = pillBox();
    const Box now = pill.width > 0 ? AgentPainter::pillShadowBox(pill) : Box{};
    const Box& was = pillShadow_;
    // pillShadow_ is left alone here; on_draw() stores it when it draws. Until then a further move
    // is compared with the place last drawn, so that this one gets cleared.
    if (now.x == was.x && now.y == was.y && now.width == was.width && now.height == was.height) return;
    for (const Box& b : {was, now})
        if (b.width > 0) canvas_.queue_draw_area(b.x, b.y, b.width, b.height);
}

bool AgentGlow::Canvas::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
    auto& g = glow_;
    if (!g.session_) return true;
    cairo_t* cr = context->cobj();
    g.painter_.prepare(get_allocated_width(), get_allocated_height(), g.colour_);
    const Box pill = g.pillBox();
    g.pillShadow_ = pill.width > 0 ? AgentPainter::pillShadowBox(pill) : Box{};
    // The order is the stacking: shadow, border, then ripple and pointer on top. The last two are
    // skipped when their boxes miss the clip.
    g.painter_.drawPillShadow(cr, pill);
    g.painter_.drawBorder(cr, g.angle_);
    if (g.pointer_) {
        const double x = g.pointer_->x, y = g.pointer_->y;
        if (g.rippleStart_ && AgentPainter::meetsClip(cr, AgentPainter::rippleBox(x, y))) {
            // rippleStart_ is frame time, which shares its base with the monotonic clock; 0.3 s
            // after it progress is 0.5. The clamp catches a draw slightly before the start or
            // after the end.
            const double progress = (g_get_monotonic_time() - g.rippleStart_) / 1e6 / rippleSeconds;
            AgentPainter::drawRipple(cr, x, y, g.colour_, std::clamp(progress, 0.0, 1.0));
        }
        if (AgentPainter::meetsClip(cr, g.pointerArea())) AgentPainter::drawPointer(cr, x, y, g.colour_, g.name_);
    }
    return true;
}

}  // namespace kv
