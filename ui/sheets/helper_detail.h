// The right side of the helpers sheet: the header of one helper (logo, name,
// colour, model, effort), the page picker and the chosen page below it.
// Nothing is kept here but what the forms hold: every control reads the
// helper from the hub and writes it back whole at once.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <vector>

#include "base/observed.h"
#include "ui/sheets/helper_binding.h"
#include "ui/sheets/sheet_models.h"
#include "ui/sheets/sheet_widgets.h"

namespace kv {

class MemoryPage;
class NoxelMarkView;
class PersonalityPage;
class SkillsPage;
class ToolServersPage;
class TriggerList;

class HelperDetail : public Gtk::Box {
public:
    // page belongs to the helper editor; deleted is called after this helper was deleted.
    HelperDetail(SheetModels models, const Uuid& helperID, Observed<int>& page, std::function<void()> deleted);
    ~HelperDetail() override;

    // Shows another helper; the page and the typed form fields stay.
    void setHelper(const Uuid& helperID);
    const Uuid& helperID() const { return helper_.id(); }

    Gtk::Entry& name() { return name_; }
    Gtk::Scale& hue() { return hue_; }
    Gtk::ComboBoxText& model() { return model_; }
    Gtk::ComboBoxText& effort() { return effort_; }
    std::vector<Gtk::RadioButton*>& pageButtons() { return pageButtons_; }
    NoxelMarkView& logo() { return *logo_; }
    PersonalityPage& personality() { return *personality_; }
    SkillsPage& skills() { return *skills_; }
    ToolServersPage& toolServers() { return *toolServers_; }
    MemoryPage& memory() { return *memory_; }
    // The trigger list while the page "Auslöser" is shown.
    TriggerList* triggers() { return triggers_; }

private:
    void refresh();
    void showPage();

    SheetModels models_;
    HelperBinding helper_;
    Observed<int>& page_;
    NoxelMarkView* logo_ = nullptr;
    Gtk::Entry name_;
    Gtk::Scale hue_;
    Gtk::ComboBoxText model_, effort_;
    std::vector<Gtk::RadioButton*> pageButtons_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box pageHolder_{Gtk::ORIENTATION_VERTICAL};
    PersonalityPage* personality_ = nullptr;
    SkillsPage* skills_ = nullptr;
    ToolServersPage* toolServers_ = nullptr;
    MemoryPage* memory_ = nullptr;
    TriggerList* triggers_ = nullptr;
    Gtk::Widget* shownPage_ = nullptr;
    SheetWidgets::Guard guard_;
    SheetWidgets::Connections connections_;
};

}  // namespace kv
