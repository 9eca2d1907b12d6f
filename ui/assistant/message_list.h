// The transcript of one conversation: its rows in order, the "denkt nach …"
// row while the helper works and no answer text streams, and a jump to the
// end whenever a message is added or the last one's text changes. A change
// updates only the rows whose entries changed.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <vector>

#include <sigc++/connection.h>

namespace kv {

class AgentHub;
class Browser;
class ChatSession;
class MessageRow;
class WorkingNoxelView;

class MessageList : public Gtk::ScrolledWindow {
public:
    MessageList(Browser& browser, AgentHub& hub, std::shared_ptr<ChatSession> session);
    ~MessageList() override;

    const std::shared_ptr<ChatSession>& session() const { return session_; }
    std::size_t rowCount() const { return rows_.size(); }
    MessageRow& row(std::size_t i) { return *rows_[i]; }
    bool thinkingShown() const { return thinking_.get_visible(); }
    // Whether the view is at its end.
    bool atEnd();
    // How many jumps to the end were asked for, for tests.
    int scrollRequests() const { return scrollRequests_; }

    // Thinking row: while running, when the last entry is no answer.
    static bool showsThinking(bool running, bool empty, bool lastIsAnswer);

private:
    void sync();
    void updateThinking();
    void updateColour();
    void scrollToEnd();

    Browser& browser_;
    AgentHub& hub_;
    std::shared_ptr<ChatSession> session_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 10};
    Gtk::Box thinking_{Gtk::ORIENTATION_HORIZONTAL, 8};
    WorkingNoxelView* thinkingMark_ = nullptr;
    Gtk::Box anchor_;
    std::vector<MessageRow*> rows_;
    bool stickToEnd_ = false;
    bool appeared_ = false;
    int scrollRequests_ = 0;
    GdkFrameClock* jumpClock_ = nullptr;  // held while a jump waits for its frame
    gulong afterPaint_ = 0;
    std::vector<sigc::connection> connections_;
};

}  // namespace kv
