// The banner over the page that offers to store a login the page just sent.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "core/browser.h"

namespace kv {

class Passwords;

class SaveBanner : public Gtk::Box {
public:
    SaveBanner(Browser& browser, Passwords& passwords, SavePrompt prompt);

    Gtk::Button& saveButton() { return save_; }
    Gtk::Button& dismissButton() { return dismiss_; }

private:
    Browser& browser_;
    Passwords& passwords_;
    SavePrompt prompt_;
    Gtk::Button save_{"Speichern"}, dismiss_{"Nicht jetzt"};
};

}  // namespace kv
