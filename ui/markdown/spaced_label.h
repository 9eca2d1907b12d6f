// A label whose wrapped lines stand a given number of pixels further apart
// than the font's own line height, between lines only.
#pragma once

#include <gtkmm/label.h>

namespace kv {

class SpacedLabel : public Gtk::Label {
public:
    explicit SpacedLabel(int lineSpacing);
    int lineSpacing() const { return lineSpacing_; }

private:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

    int lineSpacing_;
};

}  // namespace kv
