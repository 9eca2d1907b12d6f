// What the page area lays over the shown tab's web view while a helper
// works in it: the rotating border in the helper's colour, the pointer with
// the helper's name, a ripple at each click, and the pill that stops it.
#pragma once

#include <gtkmm/overlay.h>

#include <memory>

namespace kv {

class AgentHub;
class BrowserTab;

class AgentGlow {
public:
    explicit AgentGlow(AgentHub& hub);
    ~AgentGlow();
    // Adds the overlay's layers over the page layer's main child.
    void addTo(Gtk::Overlay& pageLayer);
    // The tab shown (none: nothing drawn).
    void setTab(std::shared_ptr<BrowserTab> tab);

private:
    AgentHub& hub_;
    std::shared_ptr<BrowserTab> tab_;
};

}  // namespace kv
