// The sheet views by the window model's case, each made afresh.
#pragma once

#include <gtkmm/widget.h>

#include "core/browser.h"
#include "ui/sheets/sheet_models.h"

namespace kv::Sheets {

// A new managed sheet view.
Gtk::Widget* make(Browser::Sheet which, SheetModels models);
// The downloads popover's content, new and managed.
Gtk::Widget* downloads(SheetModels models);

}  // namespace kv::Sheets
