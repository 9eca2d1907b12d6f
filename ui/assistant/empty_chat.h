// What the assistant panel shows while its conversation is empty: the
// helper's mark, name, instructions and notes, and four requests about the
// page.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <string>
#include <vector>

#include "agents/helper.h"

namespace kv {

class EmptyChat : public Gtk::ScrolledWindow {
public:
    // ask runs a request with the suggestion's text.
    EmptyChat(const Helper& helper, std::function<void(const std::string&)> ask);

    const std::vector<Gtk::Button*>& suggestions() const { return suggestions_; }

private:
    std::function<void(const std::string&)> ask_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
    std::vector<Gtk::Button*> suggestions_;
};

}  // namespace kv
