// The pages of the helper detail that edit the helper itself: personality,
// skills, tool servers and memory. Each shows the helper as the binding reads
// it at its latest refresh() and writes every change through the binding.
// Their form fields keep what was typed when another helper is shown.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>

#include <functional>
#include <string>
#include <vector>

#include "agents/helper.h"
#include "agents/tool_servers.h"
#include "ui/sheets/helper_binding.h"
#include "ui/sheets/sheet_models.h"
#include "ui/sheets/sheet_widgets.h"

namespace kv {

class PersonalityPage : public Gtk::Box {
public:
    PersonalityPage(SheetModels models, HelperBinding& helper, std::function<void()> deleted);
    void refresh();

    Gtk::TextView& instructions() { return instructions_; }
    Gtk::ComboBoxText& voice() { return voice_; }
    Gtk::ComboBoxText& speed() { return speed_; }
    Gtk::Button& sample() { return sample_; }
    Gtk::Button& startConversation() { return start_; }
    Gtk::Button& deleteHelper() { return delete_; }

private:
    void startConversationNow();
    // Asks first; deletes the helper that was shown when asked.
    void deleteNow();
    void deleteConfirmed(Uuid id);

    SheetModels models_;
    HelperBinding& helper_;
    std::function<void()> deleted_;
    Gtk::TextView instructions_;
    Gtk::ComboBoxText voice_, speed_;
    Gtk::Button sample_{"Probe hören"}, start_, delete_{"Helfer löschen"};
    SheetWidgets::Guard guard_;
};

class SkillsPage : public Gtk::Box {
public:
    explicit SkillsPage(HelperBinding& helper);
    void refresh();

    // The switch of a built-in skill, by the skill's position in the table.
    Gtk::Switch& skillSwitch(std::size_t index) { return *switches_.at(index); }
    Gtk::Entry& newName() { return name_; }
    Gtk::Entry& newPrompt() { return prompt_; }
    Gtk::Button& add() { return add_; }
    Gtk::Box& customRows() { return custom_; }

private:
    void addNow();

    HelperBinding& helper_;
    std::vector<Gtk::Switch*> switches_;
    Gtk::Box custom_{Gtk::ORIENTATION_VERTICAL, 8};
    std::vector<CustomSkill> shownCustom_;
    bool customShown_ = false;
    Gtk::Entry name_, prompt_;
    Gtk::Button add_{"Hinzufügen"};
    SheetWidgets::Guard guard_;
};

class ToolServersPage : public Gtk::Box {
public:
    explicit ToolServersPage(HelperBinding& helper);
    // Asks for the available servers anew.
    void refresh();

    // The switches in the order of the available servers, with their ids.
    const std::vector<std::pair<std::string, Gtk::Switch*>>& switches() const { return switches_; }

private:
    HelperBinding& helper_;
    Gtk::Label* intro_;
    Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 10};
    std::vector<std::pair<std::string, Gtk::Switch*>> switches_;
};

class MemoryPage : public Gtk::Box {
public:
    explicit MemoryPage(HelperBinding& helper);
    void refresh();
    // Adds the typed note (the button and Return).
    void addMemory();

    Gtk::Entry& newNote() { return note_; }
    Gtk::Box& rows() { return rows_; }
    Gtk::Label& empty() { return *empty_; }

private:
    HelperBinding& helper_;
    Gtk::Label* intro_;
    Gtk::Label* empty_;
    Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 8};
    std::vector<std::string> shownNotes_;
    double shownHue_ = -1;
    bool notesShown_ = false;
    Gtk::Entry note_;
    Gtk::Button remember_{"Merken"};
};

}  // namespace kv
