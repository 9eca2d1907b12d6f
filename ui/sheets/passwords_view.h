// The sheet "Passwörter": the stored logins with a search; a password is
// shown or copied only after the owner check; logins are deleted, added by
// hand (with a generated password) and imported from a CSV export chosen in
// a file chooser or dropped onto the sheet, with the report of the last
// import and the button that moves its file to the Trash.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/searchentry.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/passwords.h"
#include "ui/sheets/password_reveal.h"
#include "ui/sheets/sheet_frame.h"
#include "ui/sheets/sheet_models.h"
#include "ui/sheets/sheet_widgets.h"

namespace kv {

class PasswordsView : public SheetFrame {
public:
    using CopyText = std::function<void(const std::string&)>;
    // copyText puts a password on the clipboard (tests watch it instead).
    explicit PasswordsView(SheetModels models, CopyText copyText = clipboardCopy());
    ~PasswordsView() override;

    static CopyText clipboardCopy();

    struct Row {
        PasswordEntry entry;
        Gtk::Label* user;
        Gtk::Label* password;  // shown only while revealed
        Gtk::Button* reveal;
        Gtk::Image* eye;
        Gtk::Button* copy;
        Gtk::Button* remove;
    };
    const std::vector<Row>& rows() const { return rows_; }
    Gtk::SearchEntry& search() { return search_; }
    Gtk::Button& openKeyring() { return keyring_; }
    Gtk::Button& importButton() { return import_; }
    Gtk::Label& hint() { return *hint_; }
    Gtk::Box& reportRow() { return reportRow_; }
    Gtk::Label& report() { return report_; }
    Gtk::Button& trash() { return trash_; }
    Gtk::Label& count() { return count_; }
    Gtk::Entry& newHost() { return host_; }
    Gtk::Entry& newUser() { return user_; }
    Gtk::Entry& newPass() { return pass_; }
    Gtk::Button& generate() { return generate_; }
    Gtk::Button& save() { return save_; }
    // The file chooser while it is open.
    Gtk::FileChooserDialog* chooser() { return chooser_.get(); }

    // Imports the first CSV file of a drop; false (nothing imported) without one.
    bool dropFiles(const std::vector<std::string>& paths);
    // "CSV importieren …": opens the file chooser.
    void pick();
    void saveLogin();

private:
    void refresh();
    void refreshRows();
    void refreshRevealed();
    void refreshReport();
    Gtk::Widget* makeRow(const PasswordEntry& entry);

    SheetModels models_;
    PasswordReveal reveal_;
    Gtk::SearchEntry search_;
    Gtk::Button keyring_{"Schlüsselbund öffnen"}, import_{"CSV importieren …"};
    Gtk::Label* hint_ = nullptr;
    Gtk::Box reportRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Label report_;
    Gtk::Button trash_{"CSV in den Papierkorb"};
    Gtk::Label count_;
    Gtk::ListBox list_;
    std::vector<Row> rows_;
    std::vector<PasswordEntry> shownEntries_;
    std::string shownQuery_;
    bool rowsShown_ = false;
    Gtk::Entry host_, user_, pass_;
    Gtk::Button generate_{"Erzeugen"}, save_{"Speichern"};
    std::unique_ptr<Gtk::FileChooserDialog> chooser_;
    SheetWidgets::Connections connections_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
