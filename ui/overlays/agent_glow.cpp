#include "ui/overlays/agent_glow.h"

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
constexpr gint64 borderInterval = 1'000'000 / 30;  // at most 30 redraws a second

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
    pillMark_ = Gtk::make_managed<WorkingNoxelView>(Theme::noxel, 18);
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
    pill_.show_all();
    pill_.set_no_show_all(true);
    pill_.hide();

    connections_.push_back(hub_.sessions.observe([this] { update(); }));
    connections_.push_back(hub_.helpers.observe([this] { update(); }));
}

AgentGlow::~AgentGlow() {
    for (auto* list : {&connections_, &tabConnections_, &sessionConnections_})
        for (auto& c : *list) c.disconnect();
    if (tick_) gtk_widget_remove_tick_callback(GTK_WIDGET(canvas_.gobj()), tick_);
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
        tabConnections_.push_back(tab_->agentClicks.observe([this] {
            if (pointer_) rippleNew_ = true, startTicking();
        }));
    }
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
        canvas_.hide();
        pill_.hide();
        return;
    }
    const auto helper = hub_.helper(session_->helperID.get());
    colour_ = Theme::helperColour(helper.hue);
    name_ = helper.name;
    pillText_.set_text(helper.name + " arbeitet hier");
    pillMark_->setColour(colour_);
    Style::setOwnRules(pill_, "box-shadow: 0 4px 12px rgba(0,0,0,0.5), inset 0 0 0 1px " + colour_.opacity(0.5).css() + ";");
    canvas_.show();
    pill_.show();
    canvas_.queue_draw();
    startTicking();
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
        glide_ = Glide2D{pointer_->x, pointer_->y, p->x, p->y, seconds};
        glideStart_ = g_get_monotonic_time();
        *pointer_ = Spring2D{pointer_->x, pointer_->y, 0, 0, p->x, p->y};
    } else {
        glide_.reset();
        pointer_->targetX = p->x;
        pointer_->targetY = p->y;
    }
    invalidatePointer();
    startTicking();
}

void AgentGlow::invalidatePointer() {
    if (!pointer_) return;
    dirty_.push_back(AgentPainter::pointerBox(measureContext(), pointer_->x, pointer_->y, name_));
    dirty_.push_back(AgentPainter::rippleBox(pointer_->x, pointer_->y));
}

void AgentGlow::startTicking() {
    if (!tick_ && session_) tick_ = gtk_widget_add_tick_callback(GTK_WIDGET(canvas_.gobj()), tick, this, nullptr);
    for (const auto& b : dirty_) canvas_.queue_draw_area(b.x, b.y, b.width, b.height);
    dirty_.clear();
}

gboolean AgentGlow::tick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<AgentGlow*>(data);
    if (!self->session_) {
        self->tick_ = 0;
        return G_SOURCE_REMOVE;
    }
    const gint64 now = gdk_frame_clock_get_frame_time(clock);
    const double dt = self->lastFrame_ ? (now - self->lastFrame_) / 1e6 : 0;
    self->lastFrame_ = now;

    // The border turns with the clock, so every overlay shows the same angle.
    if (now - self->lastBorder_ >= borderInterval) {
        self->lastBorder_ = now;
        self->angle_ = AgentPainter::angleAt(NoxelMark::clockSeconds());
        for (const auto& b : self->painter_.borderStrips()) self->canvas_.queue_draw_area(b.x, b.y, b.width, b.height);
    }
    if (self->pointer_) {
        if (self->rippleNew_) {
            self->rippleNew_ = false;
            self->rippleStart_ = now;
        }
        const bool moving = self->glide_ || !self->pointer_->atRest();
        const bool rippling = self->rippleStart_ != 0;
        if (moving || rippling) self->invalidatePointer();
        if (self->glide_) {
            const double elapsed = (g_get_monotonic_time() - self->glideStart_) / 1e6;
            self->pointer_->x = self->glide_->xAt(elapsed);
            self->pointer_->y = self->glide_->yAt(elapsed);
            if (self->glide_->doneAt(elapsed)) self->glide_.reset();
        } else if (moving) {
            self->pointer_->step(dt);
        }
        if (rippling && (now - self->rippleStart_) / 1e6 >= rippleSeconds) self->rippleStart_ = 0;
        if (moving || rippling) self->invalidatePointer();
    }
    for (const auto& b : self->dirty_) self->canvas_.queue_draw_area(b.x, b.y, b.width, b.height);
    self->dirty_.clear();
    return G_SOURCE_CONTINUE;
}

bool AgentGlow::Canvas::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
    auto& g = glow_;
    if (!g.session_) return true;
    cairo_t* cr = context->cobj();
    g.painter_.prepare(get_allocated_width(), get_allocated_height(), g.colour_);
    g.painter_.drawBorder(cr, g.angle_);
    if (g.pointer_) {
        if (g.rippleStart_) {
            const double progress = (g_get_monotonic_time() - g.rippleStart_) / 1e6 / rippleSeconds;
            AgentPainter::drawRipple(cr, g.pointer_->x, g.pointer_->y, g.colour_, std::clamp(progress, 0.0, 1.0));
        }
        AgentPainter::drawPointer(cr, g.pointer_->x, g.pointer_->y, g.colour_, g.name_);
    }
    return true;
}

}  // namespace kv
