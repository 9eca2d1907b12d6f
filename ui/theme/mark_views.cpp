#include "ui/theme/mark_views.h"

#include "core/tab.h"
#include "ui/theme/monogram.h"
#include "ui/theme/noxel_mark.h"
#include "ui/theme/tab_icon.h"

namespace kv {

NoxelMarkView::NoxelMarkView(Rgba colour, int size, std::optional<double> phase)
    : colour_(colour), size_(size), phase_(phase) {
    set_size_request(size, size);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
    // Decoration only: assistive technologies are told to pass it by.
    if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(gobj())))
        atk_object_set_role(accessible, ATK_ROLE_REDUNDANT_OBJECT);
}

void NoxelMarkView::setColour(const Rgba& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    queue_draw();
}

void NoxelMarkView::setPhase(std::optional<double> phase) {
    if (phase == phase_) return;
    phase_ = phase;
    queue_draw();
}

bool NoxelMarkView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    NoxelMark::draw(cr->cobj(), colour_, size_, phase_);
    return true;
}

WorkingNoxelView::WorkingNoxelView(Rgba colour, int size) : NoxelMarkView(colour, size, 0.0) {
    phase_ = NoxelMark::workingPhase(NoxelMark::clockSeconds());
}

WorkingNoxelView::~WorkingNoxelView() {
    if (tick_) remove_tick_callback(tick_);
}

void WorkingNoxelView::on_map() {
    NoxelMarkView::on_map();
    if (!tick_) tick_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), tick, this, nullptr);
}

void WorkingNoxelView::on_unmap() {
    if (tick_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tick_);
    tick_ = 0;
    NoxelMarkView::on_unmap();
}

gboolean WorkingNoxelView::tick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<WorkingNoxelView*>(data);
    gint64 now = gdk_frame_clock_get_frame_time(clock);
    if (now - self->lastFrame_ >= 50'000) {  // at most 20 redraws a second
        self->lastFrame_ = now;
        self->phase_ = NoxelMark::workingPhase(NoxelMark::clockSeconds());
        self->queue_draw();
    }
    return G_SOURCE_CONTINUE;
}

MonogramView::MonogramView(std::string text, int size) : text_(std::move(text)), size_(size) {
    set_size_request(size, size);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
}

void MonogramView::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    queue_draw();
}

bool MonogramView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    Monogram::draw(cr->cobj(), text_, size_);
    return true;
}

TabIconView::TabIconView(std::shared_ptr<BrowserTab> tab, int size) : tab_(std::move(tab)), size_(size) {
    set_size_request(size, size);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
    auto redraw = [this] { queue_draw(); };
    connections_.push_back(tab_->favicon.observe(redraw));
    connections_.push_back(tab_->url.observe(redraw));
    connections_.push_back(tab_->title.observe(redraw));
}

TabIconView::~TabIconView() {
    for (auto& c : connections_) c.disconnect();
}

bool TabIconView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    TabIcon::draw(cr->cobj(), *tab_, size_);
    return true;
}

}  // namespace kv
