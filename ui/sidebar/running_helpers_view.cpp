/*
 * Shows a button for each running session and hides itself when there is none. The hub's session
 * and helper lists and four signals of each session lead to update, most of them through one idle
 * callback so that bursts collapse into one pass. update compares the new rows with shown_: if the
 * sessions and helpers match, it changes just the status texts, otherwise it rebuilds the buttons.
 * shown_ and buttons_ run in parallel, index by index.
 */
#include "ui/sidebar/running_helpers_view.h"

#include <glibmm/main.h>
#include <gtkmm/label.h>

#include "agents/agent_hub.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/style.h"
#include "ui/theme/theme.h"

namespace kv {

RunningHelpersView::RunningHelpersView(AgentHub& hub, Store& store)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), hub_(hub), store_(store) {
    set_name("running-helpers");
    set_margin_start(8);
    set_margin_end(8);
    // A show_all from the parent must not reveal an empty list; update decides the visibility.
    set_no_show_all(true);
    connections_.push_back(hub_.sessions.observe([this] { watchSessions(); }));
    connections_.push_back(hub_.helpers.observe([this] { scheduleUpdate(); }));
    watchSessions();
}

// The handlers capture this, so the signals and the queued idle call are all cut before the
// members go.
RunningHelpersView::~RunningHelpersView() {
    for (auto& c : connections_) c.disconnect();
    for (auto& c : sessionConnections_) c.disconnect();
    pending_.disconnect();
}

// Replaces the per-session connections whenever the list of sessions changes. Idle sessions are
// watched too, because a change of isRunning is what brings them into the list.
void RunningHelpersView::watchSessions() {
    for (auto& c : sessionConnections_) c.disconnect();
    sessionConnections_.clear();
    for (const auto& s : hub_.sessions.get()) {
        for (auto* signal : {&s->isRunning.changed(), &s->helperID.changed(), &s->messages.changed(),
                             &s->title.changed()})
            sessionConnections_.push_back(signal->connect([this] { scheduleUpdate(); }));
    }
    // Called directly, so the rows match the new session list without waiting for the idle
    // callback.
    update();
}

void RunningHelpersView::scheduleUpdate() {
    // A streamed answer changes the transcript many times a second: one
    // update per turn of the main loop.
    if (pending_.connected()) return;
    pending_ = Glib::signal_idle().connect([this] {
        update();
        return false;
    });
}

void RunningHelpersView::update() {
    // A direct call makes a queued one needless, so it is cancelled here.
    pending_.disconnect();
    auto rows = runningHelperRows(hub_);
    // Position by position, the session pointer and the helper must match. The status is left out
    // on purpose of the comparison: a new tool message then keeps the buttons, and with them a
    // hover or a press in progress.
    bool sameConversations = rows.size() == shown_.size();
    for (std::size_t i = 0; sameConversations && i < rows.size(); ++i)
        sameConversations = rows[i].session == shown_[i].session && rows[i].helper == shown_[i].helper;
    if (sameConversations) {
        // Only the status lines changed.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (auto* status = static_cast<Gtk::Label*>(buttons_[i]->get_data("status")))
                status->set_text(rows[i].status);
        shown_ = std::move(rows);
        return;
    }

    for (auto* child : get_children()) gtk_widget_destroy(GTK_WIDGET(child->gobj()));
    // These pointers dangle once the children are destroyed.
    buttons_.clear();
    shown_ = std::move(rows);
    for (const auto& row : shown_) {
        const Rgba colour = Theme::helperColour(row.helper.hue);
        auto* button = Gtk::make_managed<Gtk::Button>();
        Style::plainButton(*button);
        button->set_can_focus(false);
        button->get_style_context()->add_class("running-helper");
        // The helper's colour at 12 percent opacity tints the row.
        Style::setOwnRules(*button, "background-color: " + colour.opacity(0.12).css() + ";");
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        content->pack_start(*Gtk::make_managed<WorkingNoxelView>(colour, 15), Gtk::PACK_SHRINK);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        auto* name = Gtk::make_managed<Gtk::Label>(row.helper.name);
        name->get_style_context()->add_class("running-name");
        auto* status = Gtk::make_managed<Gtk::Label>(row.status);
        status->get_style_context()->add_class("running-status");
        status->set_single_line_mode(true);
        // The sidebar's width is fixed: a long name or status line is cut,
        // never widens it.
        for (auto* l : {name, status}) {
            l->set_xalign(0);
            l->set_ellipsize(Pango::ELLIPSIZE_END);
            l->set_max_width_chars(1);
            texts->pack_start(*l, Gtk::PACK_SHRINK);
        }
        content->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
        button->add(*content);
        // Lets the fast path above find the label again. The pointer stays valid as long as the
        // button, since the label sits inside it.
        button->set_data("status", status);
        // The handler holds a shared pointer, which keeps the session alive for as long as its row
        // can be clicked.
        button->signal_clicked().connect([this, session = row.session] {
            showRunningConversation(hub_, store_, *session);
        });
        pack_start(*button, Gtk::PACK_SHRINK);
        buttons_.push_back(button);
    }
    // Without rows the list leaves no gap above the footer.
    set_margin_bottom(shown_.empty() ? 0 : 8);
    set_visible(!shown_.empty());
    // Shows the new buttons inside the view; it does not show the view itself, so the line above
    // stands.
    show_all_children();
}

}  // namespace kv
