/*
 * Turns a sheet case into a new managed view, which the container it is added to then owns; the
 * downloads view takes just the downloads model.
 */
#include "ui/sheets/sheets.h"

#include "ui/sheets/downloads_view.h"
#include "ui/sheets/helper_editor.h"
#include "ui/sheets/history_view.h"
#include "ui/sheets/passwords_view.h"
#include "ui/sheets/settings_view.h"

namespace kv::Sheets {

Gtk::Widget* make(Browser::Sheet which, SheetModels models) {
    switch (which) {
        case Browser::Sheet::helpers: return Gtk::make_managed<HelperEditor>(models);
        case Browser::Sheet::history: return Gtk::make_managed<HistoryView>(models);
        case Browser::Sheet::settings: return Gtk::make_managed<SettingsView>(models);
        case Browser::Sheet::passwords: return Gtk::make_managed<PasswordsView>(models);
    }
    // Reached only by a value outside the cases above, so a caller that passes one gets null.
    return nullptr;
}

Gtk::Widget* downloads(SheetModels models) { return Gtk::make_managed<DownloadsView>(models.downloads); }

}  // namespace kv::Sheets
