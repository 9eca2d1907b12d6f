/*
 * Shows the state of the voice mode as a line about a problem or as a strip with a level meter and
 * a status. Each of the voice's change signals runs VoiceStrip::update(), which derives one
 * VoiceStripState from all the values and the helper's name and sets visibility, text and style
 * from it. The level goes on to LevelMeter::setLevel(), which starts a frame callback that eases
 * the bars to their new heights. The helper's colour takes its own path through
 * paintInHelperColour().
 */
#include "ui/assistant/voice_strip.h"

#include "ui/theme/shapes.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"
#include "ui/theme/theme.h"
#include "voice/speaker.h"
#include "voice/voice.h"

namespace kv {
namespace {

constexpr int barWidth = 3, barGap = 2;

}  // namespace

LevelMeter::LevelMeter(Rgba colour) : colour_(colour) {
    set_has_window(false);  // the tallest bar reaches past the slot
    // Five bars of 3 and four gaps of 2 make 23 px.
    set_size_request(5 * barWidth + 4 * barGap, slotHeight);
    set_valign(Gtk::ALIGN_CENTER);
    shown_ = to_ = from_ = VoiceStripState::bars(0);
}

LevelMeter::~LevelMeter() {
    // The callback holds a bare pointer to this meter, so it must not outlive it.
    if (tick_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tick_);
}

void LevelMeter::setColour(Rgba colour) {
    if (colour == colour_) return;
    colour_ = colour;
    queue_draw();
}

// Compares with the target, not with the heights shown, so the same level sent again does not
// restart a running ease. A new target starts from where the bars stand now, and a callback
// already running is reused.
void LevelMeter::setLevel(float level) {
    auto target = VoiceStripState::bars(level);
    if (target == to_) return;
    from_ = shown_;
    to_ = target;
    start_ = 0;
    if (!tick_) tick_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), tick, this, nullptr);
}

gboolean LevelMeter::tick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<LevelMeter*>(data);
    const gint64 now = gdk_frame_clock_get_frame_time(clock);
    // The ease counts from its first frame, not from the call to setLevel(); 0 marks a start not
    // yet taken.
    if (!self->start_) self->start_ = now;
    // Frame times are in microseconds. 60 ms after the start t is 0.5 and eased is 0.75, so a bar
    // going from 4 to 12 stands at 10.
    const double t = std::min(1.0, double(now - self->start_) / 1e6 / easeSeconds);
    const double eased = 1 - (1 - t) * (1 - t);  // ease-out
    for (std::size_t i = 0; i < self->shown_.size(); ++i)
        self->shown_[i] = self->from_[i] + (self->to_[i] - self->from_[i]) * eased;
    self->queue_draw();
    if (t < 1) return G_SOURCE_CONTINUE;
    // GTK drops the callback on this return. A stale id would keep setLevel() from adding a new
    // one and have the destructor remove one already gone.
    self->tick_ = 0;
    return G_SOURCE_REMOVE;
}

void LevelMeter::on_size_allocate(Gtk::Allocation& allocation) {
    Gtk::DrawingArea::on_size_allocate(allocation);
    // Allows drawing 2 px above and below the slot. A bar 26 high in a slot of 22 starts at -2 in
    // on_draw(), right at this edge.
    Gtk::Allocation clip(allocation.get_x(), allocation.get_y() - 2, allocation.get_width(),
                         allocation.get_height() + 4);
    set_clip(clip);
}

bool LevelMeter::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    cairo_t* c = cr->cobj();
    const double h = get_allocated_height();
    setSource(c, colour_);
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const double barHeight = shown_[i];
        capsulePath(c, double(i) * (barWidth + barGap), (h - barHeight) / 2, barWidth, barHeight);
        cairo_fill(c);
    }
    return true;
}

VoiceStrip::VoiceStrip(Voice& voice, Speaker& speaker, const Helper& helper)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), voice_(voice), speaker_(speaker), helper_(helper),
      meter_(Theme::helperColour(helper.hue)) {
    set_name("voice-strip");
    // Keeps a show_all() on a parent from revealing the strip against its state. It stops
    // show_all() on the strip itself as well, hence the calls on the two inner boxes further down.
    set_no_show_all(true);

    problem_.get_style_context()->add_class("voice-problem");
    problem_.pack_start(*Symbols::image("exclamationmark.triangle", 11), Gtk::PACK_SHRINK);
    problemText_.set_xalign(0);
    problemText_.set_line_wrap(true);
    problem_.pack_start(problemText_, Gtk::PACK_EXPAND_WIDGET);
    pack_start(problem_, Gtk::PACK_SHRINK);

    strip_.get_style_context()->add_class("voice-strip");
    strip_.pack_start(meter_, Gtk::PACK_SHRINK);
    // The status as wide as its text up to the strip's width, where it wraps;
    // "Leise" right after it, then the flexible space.
    status_.set_xalign(0);
    status_.set_line_wrap(true);
    status_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    status_.set_lines(3);
    status_.set_ellipsize(Pango::ELLIPSIZE_END);
    // A small least width lets the label wrap in a narrow panel, while the high maximum lets it
    // grow to the length of its text.
    status_.set_width_chars(1);
    status_.set_max_width_chars(200);
    strip_.pack_start(status_, Gtk::PACK_SHRINK);
    Style::plainButton(quiet_);
    quiet_.get_style_context()->add_class("voice-quiet");
    quiet_.set_valign(Gtk::ALIGN_CENTER);
    quiet_.set_can_focus(false);
    quiet_.signal_clicked().connect([this] { speaker_.stop(); });
    strip_.pack_start(quiet_, Gtk::PACK_SHRINK);
    strip_.pack_start(rest_, Gtk::PACK_EXPAND_WIDGET);
    pack_start(strip_, Gtk::PACK_SHRINK);
    paintInHelperColour();
    problem_.show_all();
    strip_.show_all();

    for (auto* signal : {&voice_.problem.changed(), &voice_.active.changed(), &voice_.level.changed(),
                         &voice_.speaking.changed(), &voice_.heard.changed()})
        connections_.push_back(signal->connect([this] { update(); }));
    update();
}

VoiceStrip::~VoiceStrip() {
    // The slots capture this, and the voice is only referenced here, so it may still send changes
    // after the strip is gone.
    for (auto& c : connections_) c.disconnect();
}

void VoiceStrip::setHelper(const Helper& helper) {
    // Both comparisons must come before helper_ is overwritten. The name is part of what update()
    // derives the state from, so a new name needs a fresh state; a new hue only needs repainting.
    const bool recoloured = helper.hue != helper_.hue;
    const bool renamed = helper.name != helper_.name;
    helper_ = helper;
    if (recoloured) paintInHelperColour();
    if (renamed) update();
}

void VoiceStrip::paintInHelperColour() {
    const Rgba colour = Theme::helperColour(helper_.hue);
    meter_.setColour(colour);
    Style::setOwnRules(strip_, "background-color: " + colour.opacity(0.12).css() + ";");
    Style::setOwnRules(quiet_, "color: " + colour.css() + ";");
}

void VoiceStrip::update() {
    state_ = VoiceStripState::of(voice_.problem.get(), voice_.active.get(), voice_.level.get(),
                                 voice_.speaking.get(), voice_.heard.get(), helper_.name);
    using K = VoiceStripState::Kind;
    using S = VoiceStripState::Status;
    set_visible(state_.kind != K::nothing);
    problem_.set_visible(state_.kind == K::problem);
    strip_.set_visible(state_.kind == K::strip);
    problemText_.set_text(state_.problem);
    // While the strip is hidden, the meter and the status keep what they last had.
    if (state_.kind != K::strip) return;
    meter_.setLevel(voice_.level.get());
    status_.set_text(state_.statusText);
    auto style = status_.get_style_context();
    // Style classes add up, so the previous status has to go before the new one is set.
    for (const char* c : {"speaking", "heard", "invitation"}) style->remove_class(c);
    style->add_class(state_.status == S::speaking ? "speaking" : state_.status == S::heard ? "heard" : "invitation");
    quiet_.set_visible(state_.status == S::speaking);
}

}  // namespace kv
