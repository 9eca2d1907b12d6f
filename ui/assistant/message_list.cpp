#include "ui/assistant/message_list.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "ui/assistant/message_row.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/theme.h"

namespace kv {

bool MessageList::showsThinking(bool running, bool empty, bool lastIsAnswer) { return running && (empty || !lastIsAnswer); }

MessageList::MessageList(Browser& browser, AgentHub& hub, std::shared_ptr<ChatSession> session)
    : browser_(browser), hub_(hub), session_(std::move(session)) {
    get_style_context()->add_class("transcript");
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    set_vexpand(true);
    column_.set_margin_start(14);
    column_.set_margin_end(14);
    column_.set_margin_top(14);
    column_.set_margin_bottom(14);
    column_.set_valign(Gtk::ALIGN_START);

    thinking_.get_style_context()->add_class("thinking-row");
    thinking_.set_margin_start(4);
    thinkingMark_ = Gtk::make_managed<WorkingNoxelView>(Theme::helperColour(hub_.helper(session_->helperID.get()).hue), 15);
    thinking_.pack_start(*thinkingMark_, Gtk::PACK_SHRINK);
    auto* words = Gtk::make_managed<Gtk::Label>("denkt nach …");
    thinking_.pack_start(*words, Gtk::PACK_SHRINK);
    thinking_.set_no_show_all(true);
    thinkingMark_->show();
    words->show();
    anchor_.set_size_request(-1, 4);
    column_.pack_end(anchor_, Gtk::PACK_SHRINK);
    column_.pack_end(thinking_, Gtk::PACK_SHRINK);
    add(column_);
    column_.show();
    anchor_.show();

    // A jump waits for the layout that the change causes.
    get_vadjustment()->signal_changed().connect([this] {
        if (stickToEnd_) scrollToEnd();
    });

    connections_.push_back(session_->messages.observe([this] { sync(); }));
    connections_.push_back(session_->isRunning.observe([this] { updateThinking(); }));
    connections_.push_back(session_->helperID.observe([this] { updateColour(); }));
    connections_.push_back(hub_.helpers.observe([this] { updateColour(); }));
    sync();
    signal_map().connect([this] {
        if (appeared_) return;
        appeared_ = true;  // on appearing
        stickToEnd_ = true;
        scrollToEnd();
    });
}

MessageList::~MessageList() {
    for (auto& c : connections_) c.disconnect();
    if (jumpClock_) {
        // A clock whose window went has dropped its handlers already.
        if (g_signal_handler_is_connected(jumpClock_, afterPaint_)) g_signal_handler_disconnect(jumpClock_, afterPaint_);
        g_object_unref(jumpClock_);
    }
}

void MessageList::sync() {
    const auto& messages = session_->messages.get();
    const auto colour = Theme::helperColour(hub_.helper(session_->helperID.get()).hue);
    bool jump = false;
    const std::size_t before = rows_.size();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i < rows_.size()) {
            bool textChanged = rows_[i]->update(messages[i]);
            if (i + 1 == messages.size() && textChanged) jump = true;
            continue;
        }
        auto* row = Gtk::make_managed<MessageRow>(browser_, messages[i], colour);
        column_.pack_start(*row, Gtk::PACK_SHRINK);
        row->show();
        rows_.push_back(row);
    }
    while (rows_.size() > messages.size()) {
        gtk_widget_destroy(GTK_WIDGET(rows_.back()->gobj()));
        rows_.pop_back();
    }
    if (rows_.size() != before) jump = true;
    updateThinking();
    if (jump) {
        ++scrollRequests_;
        stickToEnd_ = true;
        scrollToEnd();
    }
}

void MessageList::updateThinking() {
    const auto& messages = session_->messages.get();
    const bool show = showsThinking(session_->isRunning.get(), messages.empty(),
                                    !messages.empty() && messages.back().kind == ChatMessage::Kind::assistant);
    thinking_.set_visible(show);
}

void MessageList::updateColour() {
    const auto colour = Theme::helperColour(hub_.helper(session_->helperID.get()).hue);
    thinkingMark_->setColour(colour);
    for (auto* row : rows_) row->setColour(colour);
}

void MessageList::scrollToEnd() {
    auto adjustment = get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    // Keep jumping while this change is laid out, until its frame is drawn.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    if (!clock) {
        stickToEnd_ = false;
        return;
    }
    if (!jumpClock_) {
        jumpClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
        afterPaint_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, MessageList* self) {
                                           g_signal_handler_disconnect(c, self->afterPaint_);
                                           g_object_unref(self->jumpClock_);
                                           self->jumpClock_ = nullptr;
                                           self->stickToEnd_ = false;
                                       }),
                                       this);
    }
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
}

bool MessageList::atEnd() {
    auto adjustment = get_vadjustment();
    return adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
}

}  // namespace kv
