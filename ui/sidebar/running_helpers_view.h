// The sidebar's list of conversations at work, with each one's latest
// activity; a click shows the conversation in the assistant panel.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <vector>

#include <sigc++/connection.h>

#include "ui/sidebar/running_helpers_rows.h"

namespace kv {

class RunningHelpersView : public Gtk::Box {
public:
    RunningHelpersView(AgentHub& hub, Store& store);
    ~RunningHelpersView() override;

    const std::vector<Gtk::Button*>& rows() const { return buttons_; }

private:
    void watchSessions();
    void scheduleUpdate();
    void update();

    AgentHub& hub_;
    Store& store_;
    std::vector<RunningHelperRow> shown_;
    std::vector<Gtk::Button*> buttons_;
    std::vector<sigc::connection> connections_, sessionConnections_;
    sigc::connection pending_;
};

}  // namespace kv
