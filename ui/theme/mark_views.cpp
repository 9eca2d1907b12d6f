/*
 * Wraps the theme's drawing functions in square widgets of fixed size. A widget keeps the values
 * its drawing needs, queues a redraw when they change, and on_draw() paints from what is kept. The
 * changes come from setters, from the clock by way of ClockTicks, or from a tab's observables.
 */
#include "ui/theme/mark_views.h"

#include "core/tab.h"
#include "ui/theme/monogram.h"
#include "ui/theme/noxel_mark.h"
#include "ui/theme/tab_icon.h"

namespace kv {

void decorationOnly(Gtk::Widget& view) {
    if (AtkObject* accessible = gtk_widget_get_accessible(view.gobj()))
        atk_object_set_role(accessible, ATK_ROLE_REDUNDANT_OBJECT);
}

NoxelMarkView::NoxelMarkView(Rgba colour, int size, std::optional<double> phase)
    : colour_(colour), size_(size), phase_(phase) {
    // The drawing starts at the widget's top left corner. Centred alignment keeps the widget at
    // its square, so the mark does not end up in a corner of a larger area.
    set_size_request(size, size);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
    decorationOnly(*this);
}

void NoxelMarkView::setColour(const Rgba& colour) {
    // Setting the same value again costs no redraw.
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

// The base gets a phase at once, so the first frame is already in step with the clock. ticks_ is a
// member and goes before the base, which removes the frame callback while the widget still exists.
WorkingNoxelView::WorkingNoxelView(Rgba colour, int size)
    : NoxelMarkView(colour, size, NoxelMark::workingPhase(NoxelMark::clockSeconds())), ticks_(*this, [this] {
          phase_ = NoxelMark::workingPhase(NoxelMark::clockSeconds());
          queue_draw();
      }) {}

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

// The tab must not be null: it is read right here. The view shares its ownership, so it stays
// valid for on_draw().
TabIconView::TabIconView(std::shared_ptr<BrowserTab> tab, int size) : tab_(std::move(tab)), size_(size) {
    set_size_request(size, size);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
    // Chosen when the tab changes, not at every frame: the choice reads the
    // address, which a page makes as long as it likes.
    choice_ = TabIcon::of(*tab_);
    // One handler serves the three observables, since a change in one of them can alter the
    // choice.
    auto redraw = [this] {
        choice_ = TabIcon::of(*tab_);
        queue_draw();
    };
    connections_.push_back(tab_->favicon.observe(redraw));
    connections_.push_back(tab_->url.observe(redraw));
    connections_.push_back(tab_->title.observe(redraw));
}

// The tab can outlive the view, and the handlers hold a bare this.
TabIconView::~TabIconView() {
    for (auto& c : connections_) c.disconnect();
}

bool TabIconView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    TabIcon::draw(cr->cobj(), *tab_, choice_, size_);
    return true;
}

}  // namespace kv
