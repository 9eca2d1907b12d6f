/*
 * Shows a conversation as a scrolling column in which just the rows near the view exist as
 * widgets. heights_ has an entry for each message, guessed until its row is built and measured,
 * while rows_ is one unbroken run of widgets that starts at message first_. Changed messages come
 * in through sync(), scrolling through scrolled() and a new size through allocated(). They lead to
 * arrange(), which picks the scroll value, lets fillAround() build and drop rows, and lets place()
 * move them. stickToEnd_ holds the view at the end until a frame is painted, and arranging_ keeps
 * the list's own scrolling from starting another round.
 */
#include "ui/assistant/message_list.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "ui/assistant/message_row.h"
#include "ui/root_view.h"
#include "ui/theme/mark_views.h"
#include "ui/theme/theme.h"

namespace kv {
namespace {

// Rows are built from half a view above to a view and a half below the top
// of the view, and dropped once they lie further away than that.
constexpr double buildBefore = 0.5, buildAfter = 1.5, keepBefore = 1.5, keepAfter = 2.5;

}  // namespace

// The row bridges the wait for an answer: it goes as soon as the last message is the assistant's,
// even if the run continues.
bool MessageList::showsThinking(bool running, bool empty, bool lastIsAnswer) { return running && (empty || !lastIsAnswer); }

void MessageList::Column::on_size_allocate(Gtk::Allocation& allocation) {
    // The rows are placed before the column hands out their places.
    list_.allocated(allocation.get_width(), allocation.get_height());
    Gtk::Layout::on_size_allocate(allocation);
    // Only now does the adjustment know the view's height.
    list_.applyValue();
}

MessageList::MessageList(Browser& browser, AgentHub& hub, std::shared_ptr<ChatSession> session)
    : browser_(browser), hub_(hub), session_(std::move(session)) {
    get_style_context()->add_class("transcript");
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    set_vexpand(true);

    thinking_.get_style_context()->add_class("thinking-row");
    thinking_.set_margin_start(4);
    thinkingMark_ = Gtk::make_managed<WorkingNoxelView>(Theme::helperColour(hub_.helper(session_->helperID.get()).hue), 15);
    thinking_.pack_start(*thinkingMark_, Gtk::PACK_SHRINK);
    auto* words = Gtk::make_managed<Gtk::Label>("denkt nach …");
    thinking_.pack_start(*words, Gtk::PACK_SHRINK);
    // Visibility belongs to updateThinking(), so a show_all from outside must not reveal the row.
    // Its children are therefore shown one by one.
    thinking_.set_no_show_all(true);
    thinkingMark_->show();
    words->show();
    column_.put(thinking_, padding, padding);
    add(column_);
    column_.show();

    get_vadjustment()->signal_value_changed().connect([this] { scrolled(); });
    connections_.push_back(session_->messages.observe([this] { sync(); }));
    connections_.push_back(session_->isRunning.observe([this] {
        updateThinking();
        arrange();
    }));
    connections_.push_back(session_->helperID.observe([this] { updateColour(); }));
    connections_.push_back(hub_.helpers.observe([this] { updateColour(); }));
    sync();
    // Only the first mapping jumps to the end; when the panel is hidden and shown again, the place
    // in the conversation stays.
    signal_map().connect([this] {
        if (appeared_) return;
        appeared_ = true;  // on appearing
        stickToEnd_ = true;
        arrange();
        holdEndUntilDrawn();
    });
}

MessageList::~MessageList() {
    // The observers and the clock's handler hold a bare this, so they must be gone before the list
    // is.
    for (auto& c : connections_) c.disconnect();
    if (jumpClock_) {
        // A clock whose window went has dropped its handlers already.
        if (g_signal_handler_is_connected(jumpClock_, afterPaint_)) g_signal_handler_disconnect(jumpClock_, afterPaint_);
        g_object_unref(jumpClock_);
    }
}

MessageRow* MessageList::builtRow(std::size_t i) const {
    // The first test guards the unsigned subtraction. With first_ 10 and five rows built, 10 to 14
    // give a row, while 9 and 15 give null.
    return i >= first_ && i - first_ < rows_.size() ? rows_[i - first_] : nullptr;
}

MessageRow& MessageList::row(std::size_t i) const {
    MessageRow* row = builtRow(i);
    if (!row) throw std::out_of_range("Zeile " + std::to_string(i) + " ist nicht gebaut");
    return *row;
}

void MessageList::sync() {
    const auto& messages = session_->messages.get();
    // Fewer messages than heights means that entries went away, so no index can be relied on and
    // everything starts over. As the old count is read after this, a shorter list that is not
    // empty also counts as changed and jumps to the end.
    if (messages.size() < heights_.size()) reset();
    const std::size_t before = heights_.size();
    // Only built rows follow their entries; the others are built from their
    // entries as they come into view.
    for (std::size_t k = 0; k < rows_.size(); ++k)
        if (rows_[k]->update(messages[first_ + k]) && width_ > 0) heights_.set(first_ + k, measure(*rows_[k]) + spacing);
    // An entry covers the row and the spacing below it, here and wherever a measured height is
    // stored.
    for (std::size_t i = heights_.size(); i < messages.size(); ++i)
        heights_.push(RowHeights::estimate(messages[i], rowWidth()) + spacing);

    bool jump = messages.size() != before;
    const std::string* last = messages.empty() ? nullptr : &messages.back().text;
    // A last message that grows in place leaves the count alone, so its text is compared too. The
    // first test catches the change between no message and some, and keeps both sides from being
    // read while empty.
    if (bool(last) != lastText_.has_value() || (last && *last != *lastText_)) {
        jump = true;
        if (last) lastText_ = *last;
        else lastText_.reset();
    }
    // Comes before the arranging, as contentHeight() counts the thinking row only while it is
    // visible.
    updateThinking();
    if (jump) requestJump();
    else arrange();
}

void MessageList::reset() {
    for (auto* row : rows_) drop(row);
    rows_.clear();
    first_ = 0;
    heights_.clear();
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
    // Rows not yet built need nothing here, as build() looks the colour up anew.
    for (auto* row : rows_) row->setColour(colour);
}

void MessageList::requestJump() {
    ++scrollRequests_;
    // Must be set before arrange(), which then aims at the end instead of holding the row in view.
    stickToEnd_ = true;
    arrange();
    holdEndUntilDrawn();
}

void MessageList::holdEndUntilDrawn() {
    // Keep to the end while this change is laid out, until its frame is drawn.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    // Without a frame clock there is no paint to wait for, so the hold ends at once; the arrange()
    // before this call has already aimed at the end.
    if (!clock) {
        stickToEnd_ = false;
        return;
    }
    // One handler serves all requests made before the next paint. The reference keeps the clock
    // alive until the handler or the destructor gives it back.
    if (!jumpClock_) {
        jumpClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
        afterPaint_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, MessageList* self) {
                                           // The handler runs once: it removes itself, releases
                                           // the clock and lets the reader scroll freely again.
                                           g_signal_handler_disconnect(c, self->afterPaint_);
                                           g_object_unref(self->jumpClock_);
                                           self->jumpClock_ = nullptr;
                                           self->stickToEnd_ = false;
                                       }),
                                       this);
    }
    // Asks for a frame even if nothing else would cause one, so that "after-paint" comes and the
    // hold ends.
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
}

void MessageList::allocated(int width, int height) {
    // True for a narrower view as well: any change of width breaks the lines anew.
    const bool wider = width != width_;
    // Stored before the rows are measured, because rowWidth() reads it.
    width_ = width;
    height_ = height;
    // Every built row wraps anew; rows not built keep their old heights as guesses.
    if (wider)
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            rows_[k]->set_size_request(rowWidth(), -1);
            heights_.set(first_ + k, measure(*rows_[k]) + spacing);
        }
    arrange();
}

void MessageList::applyValue() {
    auto adjustment = get_vadjustment();
    // arrange() may have set its value while the adjustment still had its old bounds, which cut it
    // short. wanted_ remembers the full value, and it is set again here.
    if (width_ <= 0 || adjustment->get_value() == wanted_) return;
    arranging_ = true;
    adjustment->set_value(wanted_);
    arranging_ = false;
}

void MessageList::scrolled() {
    if (!arranging_) arrange();
}

// Before the first allocation the panel's standard width stands in, so that heights can already be
// guessed.
int MessageList::rowWidth() const { return std::max(1, (width_ > 0 ? width_ : RootView::panelWidth) - 2 * padding); }

double MessageList::endValue(double page) const { return std::max(0.0, double(contentHeight()) - page); }

std::int64_t MessageList::contentHeight() const {
    // The top of the row after the last one is where the messages end, and where place() puts the
    // thinking row.
    std::int64_t height = rowTop(heights_.size());
    if (thinking_.get_visible()) {
        int minimum = 0, natural = 0;
        thinking_.get_preferred_height(minimum, natural);
        height += minimum + spacing;
    }
    return height + anchorHeight + padding;
}

void MessageList::arrange() {
    // Setting the value or resizing the column can signal a scroll, which would lead back here in
    // the middle of the work.
    if (width_ <= 0 || arranging_) return;
    arranging_ = true;
    auto adjustment = get_vadjustment();
    const double page = height_;
    double value = adjustment->get_value();
    // The row that holds its place on screen, and how far its top lies from
    // the view's: the first built row in view, as its height is known; else
    // the row at the top of the view.
    std::size_t anchor = heights_.indexAt(std::int64_t(value) - padding);
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        const std::size_t i = first_ + k;
        if (rowTop(i) >= value + page) break;
        if (rowTop(i + 1) > value) {
            anchor = i;
            break;
        }
    }
    // Negative if the row starts above the view. With its top at 900 and a value of 1000 this is
    // -100; if the rows above grow by 50, target() gives 950 + 100 = 1050 and the row stays put on
    // screen.
    const double anchorOffset = anchor < heights_.size() ? double(rowTop(anchor)) - value : 0;
    auto target = [&] {
        if (stickToEnd_) return endValue(page);
        if (anchor < heights_.size()) return std::clamp(double(rowTop(anchor)) - anchorOffset, 0.0, endValue(page));
        return std::clamp(value, 0.0, endValue(page));
    };
    // Worked out again after each round that changed a height, since the tops of the rows and the
    // end move with it. Four rounds at most keep this from going on without limit.
    value = target();
    // Built rows may turn out taller or shorter than guessed: place again.
    for (int round = 0; round < 4 && fillAround(value, page); ++round) value = target();
    // Sizes the column before the value is set, so that the adjustment does not cut the value to
    // the old height.
    place();
    wanted_ = value;
    if (adjustment->get_value() != value) adjustment->set_value(value);
    arranging_ = false;
}

// Builds the rows around value, drops distant ones and tells whether a height changed. With value
// 1000 and page 600 it builds from 700 to 1900 but keeps rows from 100 to 2500, so small movements
// back and forth do not rebuild the same rows.
bool MessageList::fillAround(double value, double page) {
    const std::size_t n = heights_.size();
    auto at = [&](double y) { return std::min(n, heights_.indexAt(std::int64_t(std::floor(y)) - padding)); };
    // Stays on the last row if the position lies past the end; without messages both bounds are 0
    // and nothing is built.
    const std::size_t from = std::min(at(value - buildBefore * page), n ? n - 1 : 0);
    const std::size_t to = std::min(n, at(value + buildAfter * page) + 1);
    // The range to keep is widened to hold the wanted one, so trimming cannot take a row that is
    // needed.
    const std::size_t keepFrom = std::min(at(value - keepBefore * page), from);
    const std::size_t keepTo = std::max(std::min(n, at(value + keepAfter * page) + 1), to);

    // Rows that do not meet the wanted ones go, and so do those far away.
    if (!rows_.empty() && (first_ + rows_.size() <= from || first_ >= to)) {
        // The run has no gaps, so keeping it would mean building everything in between: after a
        // jump from rows 0 to 9 to row 200, also 10 to 199.
        for (auto* row : rows_) drop(row);
        rows_.clear();
    }
    while (!rows_.empty() && first_ < keepFrom) {
        drop(rows_.front());
        rows_.pop_front();
        // Moves along with the removed row, as rows_[k] must stay the row of message first_ + k.
        ++first_;
    }
    while (!rows_.empty() && first_ + rows_.size() > keepTo) {
        drop(rows_.back());
        rows_.pop_back();
    }
    // With no rows left the run starts afresh at from, and the second loop below builds all of it.
    if (rows_.empty()) first_ = from;

    bool changed = false;
    auto measured = [&](std::size_t i, MessageRow* row) {
        const int height = measure(*row) + spacing;
        if (height == heights_.at(i)) return;
        // The measured height replaces the guess and shifts the rows below, so the caller has to
        // work out its value again.
        heights_.set(i, height);
        changed = true;
    };
    while (first_ > from) {
        --first_;
        rows_.push_front(build(first_));
        measured(first_, rows_.front());
    }
    while (first_ + rows_.size() < to) {
        const std::size_t i = first_ + rows_.size();
        rows_.push_back(build(i));
        measured(i, rows_.back());
    }
    return changed;
}

MessageRow* MessageList::build(std::size_t i) {
    const auto colour = Theme::helperColour(hub_.helper(session_->helperID.get()).hue);
    auto* row = Gtk::make_managed<MessageRow>(browser_, session_->messages.get()[i], colour);
    // Raises the least width to the row's width, which measure() then takes as the width to wrap
    // at. It must come before measuring.
    row->set_size_request(rowWidth(), -1);
    // A first place only; place() corrects it once the heights above are settled.
    column_.put(*row, padding, int(rowTop(i)));
    row->show();
    return row;
}

// Destroying the widget also takes it out of the column. The pointer is dead afterwards, so
// callers remove it from rows_ as well.
void MessageList::drop(MessageRow* row) { gtk_widget_destroy(GTK_WIDGET(row->gobj())); }

int MessageList::measure(Gtk::Widget& row) const {
    // As the column hands out places: the least width, and the least height at it.
    int minimumWidth = 0, naturalWidth = 0, minimum = 0, natural = 0;
    row.get_preferred_width(minimumWidth, naturalWidth);
    row.get_preferred_height_for_width(minimumWidth, minimum, natural);
    return minimum;
}

void MessageList::place() {
    auto moveTo = [&](Gtk::Widget& widget, std::int64_t y) {
        int x = 0, at = 0;
        gtk_container_child_get(GTK_CONTAINER(column_.gobj()), GTK_WIDGET(widget.gobj()), "x", &x, "y", &at, nullptr);
        // Moving a child queues a new layout, and this also runs during allocation, so rows
        // already in place are left alone. The column's size below is compared for the same
        // reason.
        if (at != int(y) || x != padding) column_.move(widget, padding, int(y));
    };
    for (std::size_t k = 0; k < rows_.size(); ++k) moveTo(*rows_[k], rowTop(first_ + k));
    if (thinking_.get_visible()) moveTo(thinking_, rowTop(heights_.size()));
    guint width = 0, height = 0;
    column_.get_size(width, height);
    const auto wanted = guint(contentHeight());
    if (width != guint(width_) || height != wanted) column_.set_size(guint(width_), wanted);
}

bool MessageList::atEnd() {
    auto adjustment = get_vadjustment();
    // One pixel of slack absorbs rounding: with an upper bound of 2000 and a page of 600, 1399
    // counts as the end and 1398 does not.
    return adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
}

}  // namespace kv
