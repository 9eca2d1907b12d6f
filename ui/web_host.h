// The page area of the main window: shows the selected tab's web view,
// taking it back from wherever it was hosted while the tab was off screen.
// While the window is hidden it takes no view: a page in a hidden window is
// throttled and ignores input, so tools keep it in the workshop until the
// window is shown again.
#pragma once

#include <gtkmm/box.h>

#include <sigc++/sigc++.h>

#include <vector>

namespace kv {

class Browser;
class BrowserTab;

class WebHost : public Gtk::Box {
public:
    explicit WebHost(Browser& browser);
    ~WebHost() override;

    // Shows the selected tab's web view (creating it when the tab has an
    // address); a blank tab shows nothing here.
    void update();

    // Whether the page area shows the tab's page rather than its start page:
    // it has an address, or its web view already shows one.
    static bool showsPage(const BrowserTab& tab);

private:
    void on_map() override;
    void watchSelectedTab();

    Browser& browser_;
    std::vector<sigc::connection> connections_;
    sigc::connection tabConnection_, urlConnection_;
};

}  // namespace kv
