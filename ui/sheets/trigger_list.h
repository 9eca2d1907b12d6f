// The helper detail's page "Auslöser": the helper's triggers with their
// switches, "Jetzt ausführen" and delete, and the form that adds one.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>

#include <memory>
#include <vector>

#include "agents/trigger.h"
#include "ui/sheets/sheet_widgets.h"
#include "ui/sheets/trigger_form.h"

namespace kv {

class AgentHub;
class WindowKey;

class TriggerList : public Gtk::Box {
public:
    TriggerList(AgentHub& hub, const Uuid& helperID);
    ~TriggerList() override;

    // Shows another helper's triggers; the form keeps what was typed.
    void setHelper(const Uuid& helperID);
    // "Auslöser anlegen" (also Ctrl+Return).
    void createNow();

    struct Row {
        Uuid id;
        Trigger trigger;  // as the row shows it
        Gtk::Switch* toggle;
        Gtk::Label* title;
        Gtk::Label* detail;
        Gtk::Label* lastRun;
        Gtk::Button* run;
        Gtk::Button* remove;
    };
    const std::vector<Row>& rows() const { return rows_; }
    Gtk::Entry& title() { return title_; }
    Gtk::TextView& prompt() { return prompt_; }
    Gtk::ComboBoxText& kind() { return kind_; }
    Gtk::SpinButton& hour() { return hour_; }
    Gtk::SpinButton& minute() { return minute_; }
    Gtk::ComboBoxText& interval() { return interval_; }
    Gtk::Box& timePicker() { return time_; }
    Gtk::Button& create() { return create_; }

private:
    void refreshRows();
    void showKind();
    Gtk::Widget* makeRow(const Trigger& trigger);

    AgentHub& hub_;
    Uuid helperID_;
    TriggerForm form_;
    Gtk::Box rowsBox_{Gtk::ORIENTATION_VERTICAL, 10};
    std::vector<Row> rows_;
    bool rowsShown_ = false;
    SheetWidgets::Guard guard_;
    Gtk::Entry title_;
    Gtk::TextView prompt_;
    Gtk::Label promptPlaceholder_;
    Gtk::ComboBoxText kind_, interval_;
    Gtk::Box time_{Gtk::ORIENTATION_HORIZONTAL, 2};
    Gtk::SpinButton hour_, minute_;
    Gtk::Button create_{"Auslöser anlegen"};
    std::unique_ptr<WindowKey> shortcut_;
    SheetWidgets::Connections connections_;
};

}  // namespace kv
