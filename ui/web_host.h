// The page area of the main window: shows the selected tab's web view,
// taking it back from wherever it was hosted while the tab was off screen.
#pragma once

#include <gtkmm/box.h>

#include <sigc++/sigc++.h>

#include <vector>

namespace kv {

class Browser;

class WebHost : public Gtk::Box {
public:
    explicit WebHost(Browser& browser);
    ~WebHost() override;

    // Shows the selected tab's web view (creating it when the tab has an
    // address); a blank tab shows nothing here.
    void update();

private:
    void watchSelectedTab();

    Browser& browser_;
    std::vector<sigc::connection> connections_;
    sigc::connection tabConnection_;
};

}  // namespace kv
