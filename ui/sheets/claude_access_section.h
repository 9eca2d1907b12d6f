// The settings sheet's section "Claude-Zugang": the user's name for the
// helpers, subscription or API key, the key kept in the keyring, and the
// path of the Claude Code program with a live check.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/sheets/sheet_widgets.h"

namespace kv {

class Store;

class ClaudeAccessSection : public Gtk::Box {
public:
    explicit ClaudeAccessSection(Store& store);
    ~ClaudeAccessSection() override;

    // Whether a key is stored, once the keyring has answered.
    std::optional<bool> hasKey() const { return hasKey_; }
    const std::optional<std::string>& note() const { return note_; }
    bool found() const { return found_; }

    Gtk::Entry& name() { return name_; }
    Gtk::RadioButton& subscription() { return subscription_; }
    Gtk::RadioButton& apiKey() { return apiKey_; }
    Gtk::Entry& keyInput() { return keyInput_; }
    Gtk::Button& saveKey() { return save_; }
    Gtk::Button& removeKey() { return remove_; }
    Gtk::Entry& path() { return path_; }
    Gtk::Image& status() { return status_; }
    Gtk::Button& search() { return search_; }
    Gtk::Box& keyEntryRow() { return keyEntryRow_; }
    Gtk::Box& storedKeyRow() { return storedRow_; }
    Gtk::Label& loginHint() { return *hint_; }
    Gtk::Label& installLink() { return *install_; }
    Gtk::Label& noteLabel() { return *noteLabel_; }
    Gtk::Label& keysLink() { return *keysLink_; }

    void saveNow();
    void removeNow();

private:
    void refresh();

    Store& store_;
    std::optional<bool> hasKey_;
    std::optional<std::string> note_;
    bool found_ = false;
    Gtk::Entry name_;
    Gtk::RadioButton subscription_, apiKey_;
    Gtk::Box storedRow_{Gtk::ORIENTATION_HORIZONTAL, 8}, keyEntryRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Entry keyInput_;
    Gtk::Button save_{"Sichern"}, remove_{"Entfernen"};
    Gtk::Label* keysLink_ = nullptr;
    Gtk::Label* hint_ = nullptr;
    Gtk::Entry path_;
    Gtk::Image status_;
    Gtk::Button search_{"Suchen"};
    Gtk::Label* install_ = nullptr;
    Gtk::Label* noteLabel_ = nullptr;
    SheetWidgets::Guard guard_;
    SheetWidgets::Connections connections_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
