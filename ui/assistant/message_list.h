// The transcript of one conversation: its rows in order, the "denkt nach …"
// row while the helper works and no answer text streams, and a jump to the
// end whenever a message is added or the last one's text changes.
//
// The list is lazy: only the rows in and near the visible part are built;
// the others hold their place with a measured or estimated height. A change
// updates only built rows whose entries changed, so a streamed delta costs
// the same at the end of a long conversation as in a short one.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/layout.h>
#include <gtkmm/scrolledwindow.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "ui/assistant/row_heights.h"

namespace kv {

class AgentHub;
class Browser;
class ChatSession;
class MessageRow;
class WorkingNoxelView;

class MessageList : public Gtk::ScrolledWindow {
public:
    static constexpr int padding = 14, spacing = 10, anchorHeight = 4;

    MessageList(Browser& browser, AgentHub& hub, std::shared_ptr<ChatSession> session);
    ~MessageList() override;

    const std::shared_ptr<ChatSession>& session() const { return session_; }
    // The entries the list shows, built or not.
    std::size_t rowCount() const { return heights_.size(); }
    // The row of entry i while it is built, else null.
    MessageRow* builtRow(std::size_t i) const;
    // The row of entry i, which must be built.
    MessageRow& row(std::size_t i) const;
    // Which entries have rows: [first, first + count).
    std::size_t firstBuilt() const { return first_; }
    std::size_t builtCount() const { return rows_.size(); }
    bool thinkingShown() const { return thinking_.get_visible(); }
    // Whether the view is at its end.
    bool atEnd();
    // How many jumps to the end were asked for, for tests.
    int scrollRequests() const { return scrollRequests_; }
    // Whether the list still holds on to its end until a jump is drawn.
    bool holdsEnd() const { return stickToEnd_; }

    // Thinking row: while running, when the last entry is no answer.
    static bool showsThinking(bool running, bool empty, bool lastIsAnswer);

private:
    // The scrolled column: lays out the rows before it hands out their places.
    class Column : public Gtk::Layout {
    public:
        explicit Column(MessageList& list) : list_(list) {}

    private:
        void on_size_allocate(Gtk::Allocation& allocation) override;
        MessageList& list_;
    };

    void sync();
    void reset();
    void updateThinking();
    void updateColour();
    void requestJump();
    void holdEndUntilDrawn();
    // Lays the rows out for the width and height the column is given.
    void allocated(int width, int height);
    // Builds the rows around the view, drops those far from it and places
    // the rest; the row at the top of the view keeps its place on screen
    // unless the list holds on to its end.
    void arrange();
    void scrolled();
    // Sets the adjustment to the place the last arrangement worked out.
    void applyValue();
    bool fillAround(double value, double page);
    MessageRow* build(std::size_t i);
    void drop(MessageRow* row);
    int measure(Gtk::Widget& row) const;
    void place();
    std::int64_t rowTop(std::size_t i) const { return padding + heights_.before(i); }
    std::int64_t contentHeight() const;
    double endValue(double page) const;
    // A row's width: the column's less the padding; the panel's before the
    // column is laid out, for the first guesses.
    int rowWidth() const;

    Browser& browser_;
    AgentHub& hub_;
    std::shared_ptr<ChatSession> session_;
    Column column_{*this};
    Gtk::Box thinking_{Gtk::ORIENTATION_HORIZONTAL, 8};
    WorkingNoxelView* thinkingMark_ = nullptr;

    RowHeights heights_;            // each entry's height with the spacing after it
    std::deque<MessageRow*> rows_;  // the built rows, of entries first_ …
    std::size_t first_ = 0;
    std::optional<std::string> lastText_;  // the last entry's text when last compared
    int width_ = 0, height_ = 0;  // the column's size; 0 until it is laid out
    bool arranging_ = false;
    double wanted_ = 0;  // the view's top as last worked out

    bool stickToEnd_ = false;
    bool appeared_ = false;
    int scrollRequests_ = 0;
    GdkFrameClock* jumpClock_ = nullptr;  // held while a jump waits for its frame
    gulong afterPaint_ = 0;
    std::vector<sigc::connection> connections_;
};

}  // namespace kv
