// The small drawn views of the theme: the logo, the working logo, the
// monogram tile and a tab's icon. Each draws in one pass.
#pragma once

#include <gtkmm/drawingarea.h>

#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "ui/theme/clock_ticks.h"
#include "ui/theme/colour.h"
#include "ui/theme/tab_icon.h"

namespace kv {

class BrowserTab;

// Marks a drawn view as decoration only: assistive technologies pass it by.
void decorationOnly(Gtk::Widget& view);

class NoxelMarkView : public Gtk::DrawingArea {
public:
    NoxelMarkView(Rgba colour, int size, std::optional<double> phase = std::nullopt);
    void setColour(const Rgba& colour);
    void setPhase(std::optional<double> phase);

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    Rgba colour_;
    int size_;
    std::optional<double> phase_;
};

// The logo pulsing from the clock, at most 20 redraws a second, while mapped.
class WorkingNoxelView : public NoxelMarkView {
public:
    WorkingNoxelView(Rgba colour, int size);

private:
    ClockTicks ticks_;
};

class MonogramView : public Gtk::DrawingArea {
public:
    MonogramView(std::string text, int size);
    void setText(std::string text);

private:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    std::string text_;
    int size_;
};

// Follows the tab's favicon, address and title.
class TabIconView : public Gtk::DrawingArea {
public:
    TabIconView(std::shared_ptr<BrowserTab> tab, int size);
    ~TabIconView() override;

private:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    std::shared_ptr<BrowserTab> tab_;
    int size_;
    TabIcon::Choice choice_;
    std::vector<sigc::connection> connections_;
};

}  // namespace kv
