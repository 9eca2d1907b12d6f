/*
 * Shows one helper's triggers as rows above a form that adds another. The hub's trigger list is
 * the single source: the switches, the delete buttons and createNow change it through modify, and
 * the observer calls refreshRows to bring the rows in line. refreshRows rebuilds the widgets when
 * the ids or their order differ and otherwise updates them in place, with guard_ keeping its own
 * switch changes from being written back. The form's widgets feed form_, partly through signals
 * and partly when createNow reads them.
 */
#include "ui/sheets/trigger_list.h"

#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <cstdio>

#include "agents/agent_hub.h"
#include "ui/sheets/window_keys.h"

namespace kv {

using namespace SheetWidgets;

namespace {

// A spin button that shows its value with two digits ("07").
void twoDigits(Gtk::SpinButton& spin, int upper, int value) {
    spin.set_range(0, upper);
    spin.set_increments(1, 10);
    spin.set_digits(0);
    spin.set_numeric(true);
    // Stepping past an end continues at the other: after 23 comes 0 for the hours.
    spin.set_wrap(true);
    spin.set_width_chars(2);
    spin.set_value(value);
    // Returning true tells GTK that the text is already set, so its own formatting without the
    // leading zero does not replace it. The handler refers to the spin button itself, which is
    // also the one that emits the signal.
    spin.signal_output().connect([&spin] {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", spin.get_value_as_int());
        spin.set_text(text);
        return true;
    });
}

}  // namespace

TriggerList::TriggerList(AgentHub& hub, const Uuid& helperID)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), hub_(hub), helperID_(helperID) {
    set_name("trigger-list");
    pack_start(*wrapped("Auslöser starten diesen Helfer automatisch – auch wenn das Fenster zu ist. Er arbeitet dann in "
                        "Hintergrund-Tabs und meldet sich per Mitteilung.",
                        {"size-12", "muted"}),
               Gtk::PACK_SHRINK);
    pack_start(rowsBox_, Gtk::PACK_SHRINK);
    auto* divider = Gtk::make_managed<Gtk::Separator>();
    divider->set_margin_top(4);
    divider->set_margin_bottom(4);
    pack_start(*divider, Gtk::PACK_SHRINK);
    pack_start(*label("Neuer Auslöser", {"size-12", "semibold", "muted"}), Gtk::PACK_SHRINK);

    title_.set_placeholder_text("Name, z. B. „Morgen-Nachrichten“");
    pack_start(title_, Gtk::PACK_SHRINK);

    // The order grows from two to five lines, then scrolls.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // No horizontal scrolling, so the text wraps at the width of the form.
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_shadow_type(Gtk::SHADOW_IN);
    scroller->set_propagate_natural_height(true);
    const int line = 18;
    // With 18 pixels a line plus the text view's margins of 4 above and 4 below, the height runs
    // from 44 pixels for two lines to 98 for five.
    scroller->set_min_content_height(2 * line + 8);
    scroller->set_max_content_height(5 * line + 8);
    prompt_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // Tab moves to the next control instead of typing a tab character.
    prompt_.set_accepts_tab(false);
    prompt_.set_left_margin(6);
    prompt_.set_right_margin(6);
    prompt_.set_top_margin(4);
    prompt_.set_bottom_margin(4);
    scroller->add(prompt_);
    auto* field = Gtk::make_managed<Gtk::Overlay>();
    field->add(*scroller);
    promptPlaceholder_.set_text("Auftrag, z. B. „Fasse die fünf wichtigsten Nachrichten von tagesschau.de zusammen“");
    promptPlaceholder_.get_style_context()->add_class("faint");
    promptPlaceholder_.set_halign(Gtk::ALIGN_START);
    promptPlaceholder_.set_valign(Gtk::ALIGN_START);
    promptPlaceholder_.set_margin_start(8);
    promptPlaceholder_.set_margin_top(5);
    promptPlaceholder_.set_ellipsize(Pango::ELLIPSIZE_END);
    field->add_overlay(promptPlaceholder_);
    // Clicks on the placeholder reach the text view beneath it, which can then take the focus.
    field->set_overlay_pass_through(promptPlaceholder_, true);
    prompt_.get_buffer()->signal_changed().connect(
        [this] { promptPlaceholder_.set_visible(prompt_.get_buffer()->get_char_count() == 0); });
    pack_start(*field, Gtk::PACK_SHRINK);

    auto* schedule = hbox(6);
    // The rows are appended in table order, which makes a row's number equal to its Kind value.
    for (const auto& k : TriggerForm::kinds()) kind_.append(std::to_string(k.value), std::string(k.label));
    kind_.set_active(form_.kind);
    kind_.set_size_request(130, -1);
    kind_.signal_changed().connect([this] {
        form_.kind = kind_.get_active_row_number();
        showKind();
    });
    schedule->pack_start(kind_, Gtk::PACK_SHRINK);

    twoDigits(hour_, 23, form_.hour);
    twoDigits(minute_, 59, form_.minute);
    time_.pack_start(hour_, Gtk::PACK_SHRINK);
    time_.pack_start(*label(":"), Gtk::PACK_SHRINK);
    time_.pack_start(minute_, Gtk::PACK_SHRINK);
    schedule->pack_start(time_, Gtk::PACK_SHRINK);

    // The id is the number of minutes as text, so the handler below can read the value back: "120"
    // becomes 120.
    for (auto minutes : TriggerForm::intervals())
        interval_.append(std::to_string(minutes), TriggerForm::intervalLabel(minutes));
    interval_.set_active_id(std::to_string(form_.intervalMinutes));
    interval_.set_size_request(130, -1);
    interval_.signal_changed().connect([this] {
        // The id is empty when no row is active, and stoll would throw on it.
        if (auto id = interval_.get_active_id(); !id.empty()) form_.intervalMinutes = std::stoll(id);
    });
    schedule->pack_start(interval_, Gtk::PACK_SHRINK);
    schedule->pack_start(*spacer(), Gtk::PACK_EXPAND_WIDGET);
    create_.signal_clicked().connect([this] { createNow(); });
    schedule->pack_start(create_, Gtk::PACK_SHRINK);
    pack_start(*schedule, Gtk::PACK_SHRINK);

    // Must come before the two calls below: show_all skips a widget marked no-show-all together
    // with its contents, so the hour and minute fields would stay hidden. The marks then keep a
    // later show_all by a parent from revealing the picker that showKind has hidden.
    show_all_children();
    time_.set_no_show_all(true);
    interval_.set_no_show_all(true);
    showKind();

    shortcut_ = std::make_unique<WindowKey>(*this, GDK_KEY_Return, GDK_CONTROL_MASK, [this] { createNow(); });
    // The connection is held in connections_, declared as the last member and so destroyed first;
    // no refresh can arrive while the rows are being torn down.
    connections_.add(hub_.triggers.observe([this] { refreshRows(); }));
    refreshRows();
}

// Defined here because the header just declares WindowKey, and the unique_ptr needs the full type
// to delete it.
TriggerList::~TriggerList() = default;

// The form needs no change, since createNow passes the current helperID_ when it takes the
// trigger.
void TriggerList::setHelper(const Uuid& helperID) {
    if (helperID == helperID_) return;
    helperID_ = helperID;
    refreshRows();
}

// Shows the time for daily, the interval for interval, and neither for atStart.
void TriggerList::showKind() {
    time_.set_visible(form_.kind == TriggerForm::daily);
    interval_.set_visible(form_.kind == TriggerForm::interval);
}

// Reads the widgets into form_, takes a trigger from it and adds that to the hub. With a blank
// order take returns nothing, and the method stops before touching the hub or the typed text.
void TriggerList::createNow() {
    form_.title = title_.get_text();
    form_.prompt = prompt_.get_buffer()->get_text();
    // A number typed but not yet committed (no Tab, no Return) counts.
    hour_.update();
    minute_.update();
    form_.hour = hour_.get_value_as_int();
    form_.minute = minute_.get_value_as_int();
    auto trigger = form_.take(helperID_);
    if (!trigger) return;
    hub_.triggers.modify([&](std::vector<Trigger>& list) { list.push_back(std::move(*trigger)); });
    // take has emptied both fields in form_, so writing them back clears the widgets; the buffer's
    // change signal brings the placeholder back.
    title_.set_text(form_.title);
    prompt_.get_buffer()->set_text(form_.prompt);
}

// Works in two passes: the first makes the rows match the triggers in number and order, the second
// copies the current values into them. The second pass relies on rows_[i] belonging to mine[i].
void TriggerList::refreshRows() {
    std::vector<Trigger> mine;
    for (const auto& t : hub_.triggers.get())
        if (t.helperID == helperID_) mine.push_back(t);
    // Compares ids in order and the lengths too: shown A, B against A, B keeps the widgets, while
    // B, A or A alone rebuilds them.
    const bool sameRows = rowsShown_ && std::equal(mine.begin(), mine.end(), rows_.begin(), rows_.end(),
                                                   [](const Trigger& t, const Row& r) { return t.id == r.id; });
    rowsShown_ = true;
    if (!sameRows) {
        // The entries hold raw pointers to the widgets that the next line destroys, so they go
        // first. An empty rows_ also makes makeRow count its indexes from 0 again.
        rows_.clear();
        clear(rowsBox_);
        for (const auto& t : mine) rowsBox_.pack_start(*makeRow(t), Gtk::PACK_SHRINK);
        rowsBox_.show_all();
    }
    // Switching, running and renaming change a row in place, so the control
    // the user is working with stays.
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const Trigger& t = mine[i];
        Row& row = rows_[i];
        // set_active fires the switch's change handler, which would write the value straight back
        // to the hub; the guard makes it return early.
        guard_.run([&] {
            if (row.toggle->get_active() != t.enabled) row.toggle->set_active(t.enabled);
        });
        // The run button reads this copy when clicked, so it must be renewed even when the widgets
        // stay.
        row.trigger = t;
        row.title->set_text(t.title);
        row.detail->set_text(TriggerRows::detailLine(t));
        row.lastRun->set_text(TriggerRows::lastRunLine(t));
        row.lastRun->set_visible(t.lastRun.has_value());
    }
}

// Builds the widgets of a row and appends their pointers to rows_. The caller packs the returned
// box, and must call this in display order because the run button remembers its position.
Gtk::Widget* TriggerList::makeRow(const Trigger& trigger) {
    auto* row = hbox(10);
    addClasses(*row, {"raised", "radius-10", "pad-10"});
    Row parts{trigger.id, trigger};

    parts.toggle = Gtk::make_managed<Gtk::Switch>();
    // Set before the handler is connected, so building a row does not count as a switch by the
    // user.
    parts.toggle->set_active(trigger.enabled);
    parts.toggle->set_valign(Gtk::ALIGN_CENTER);
    // The handlers keep the id rather than a position in the hub's list, which shifts when
    // triggers are added or removed.
    const Uuid id = trigger.id;
    parts.toggle->property_active().signal_changed().connect([this, id, toggle = parts.toggle] {
        if (guard_.active()) return;
        const bool on = toggle->get_active();
        const auto& list = hub_.triggers.get();
        auto it = std::find_if(list.begin(), list.end(), [&](const Trigger& t) { return t.id == id; });
        // A trigger that has left the hub is ignored, without calling modify.
        if (it == list.end()) return;
        // An iterator of the list read here may not be used on the vector that modify hands over,
        // so the position is passed on instead.
        const auto index = std::size_t(it - list.begin());
        hub_.triggers.modify([&](std::vector<Trigger>& l) { l[index].enabled = on; });
    });
    row->pack_start(*parts.toggle, Gtk::PACK_SHRINK);

    auto* texts = vbox(2);
    parts.title = oneLine(label(trigger.title, {"size-13", "medium"}));
    texts->pack_start(*parts.title, Gtk::PACK_SHRINK);
    parts.detail = wrapped(TriggerRows::detailLine(trigger), {"size-11", "faint"});
    // The wrapped text stops after two lines and ends in an ellipsis, so a long order does not
    // stretch the row.
    parts.detail->set_lines(2);
    parts.detail->set_ellipsize(Pango::ELLIPSIZE_END);
    texts->pack_start(*parts.detail, Gtk::PACK_SHRINK);
    parts.lastRun = label(TriggerRows::lastRunLine(trigger), {"size-10-5", "faint"});
    texts->pack_start(*parts.lastRun, Gtk::PACK_SHRINK);
    texts->set_hexpand(true);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

    parts.run = Gtk::make_managed<Gtk::Button>("Jetzt ausführen");
    parts.run->set_valign(Gtk::ALIGN_CENTER);
    // Runs the trigger as its row shows it.
    const std::size_t index = rows_.size();
    parts.run->signal_clicked().connect([this, index] { hub_.run(Trigger(rows_.at(index).trigger)); });
    row->pack_start(*parts.run, Gtk::PACK_SHRINK);
    parts.remove = symbolButton("trash", "Löschen", 4);
    parts.remove->signal_clicked().connect([this, id] {
        hub_.triggers.modify([&](std::vector<Trigger>& l) { std::erase_if(l, [&](const Trigger& t) { return t.id == id; }); });
    });
    row->pack_start(*parts.remove, Gtk::PACK_SHRINK);
    rows_.push_back(parts);
    return row;
}

}  // namespace kv
