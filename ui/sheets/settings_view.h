// The sheet "Einstellungen": Claude access, search engine, ad blocker, how
// soon background tabs sleep, and making Kalvorine the default browser.
// Every control writes the settings at once; the store saves them.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/switch.h>

#include "ui/sheets/sheet_frame.h"
#include "ui/sheets/sheet_models.h"
#include "ui/sheets/sheet_widgets.h"

namespace kv {

class ClaudeAccessSection;

class SettingsView : public SheetFrame {
public:
    explicit SettingsView(SheetModels models);
    ~SettingsView() override;

    ClaudeAccessSection& claude() { return *claude_; }
    Gtk::ComboBoxText& engine() { return engine_; }
    Gtk::Switch& adblock() { return adblock_; }
    Gtk::ComboBoxText& sleepDelay() { return sleep_; }
    Gtk::Button& defaultBrowser() { return defaultBrowser_; }

private:
    void refresh();

    SheetModels models_;
    ClaudeAccessSection* claude_ = nullptr;
    Gtk::ComboBoxText engine_, sleep_;
    Gtk::Switch adblock_;
    Gtk::Button defaultBrowser_{"Als Standardbrowser festlegen"};
    bool shownAdblock_;
    SheetWidgets::Guard guard_;
    SheetWidgets::Connections connections_;
};

}  // namespace kv
