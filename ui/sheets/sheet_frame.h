// The common frame of the sheets: a title row with "Fertig", a hairline and
// the sheet's own content below, at a fixed size in the sheet colours. In a
// window it makes "Fertig" the window's default button and lets Escape close
// the window too; closing only hides the window, its presenter does the rest.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include <sigc++/connection.h>

namespace kv {

class WindowKey;

class SheetFrame : public Gtk::Box {
public:
    SheetFrame(const std::string& title, int width, int height);
    ~SheetFrame() override;

    // Puts the sheet's content under the hairline; it takes the rest of the frame.
    void setContent(Gtk::Widget& content);
    // Closes the sheet: hides the window it is in.
    void dismiss();

    Gtk::Button& doneButton() { return done_; }
    const std::string& title() const { return title_; }

private:
    void adoptWindow();

    std::string title_;
    Gtk::Box titleRow_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label titleLabel_;
    Gtk::Button done_{"Fertig"};
    std::unique_ptr<WindowKey> escape_;
    sigc::connection hierarchy_;
};

}  // namespace kv
