// The sheet "Helfer & Auslöser": every helper in a column on the left with a
// button that adds one, the selected helper's detail on the right.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <optional>
#include <vector>

#include "base/observed.h"
#include "base/uuid.h"
#include "ui/sheets/sheet_frame.h"
#include "ui/sheets/sheet_models.h"
#include "ui/sheets/sheet_widgets.h"

namespace kv {

class HelperDetail;

class HelperEditor : public SheetFrame {
public:
    // Starts at the helper of the assistant panel's conversation, on the first page.
    explicit HelperEditor(SheetModels models);
    ~HelperEditor() override;

    const std::optional<Uuid>& selection() const { return selection_; }
    Observed<int>& page() { return page_; }
    // The helper rows in list order, and the add button.
    const std::vector<Gtk::Button*>& rows() const { return rows_; }
    Gtk::Button& addButton() { return add_; }
    // The detail while a known helper is selected, else null ("Helfer wählen").
    HelperDetail* detail() { return detail_; }

    void select(std::optional<Uuid> id);
    void addHelper();

private:
    void refreshRows();
    void refreshRight();
    void focusSelectedRow();

    SheetModels models_;
    std::optional<Uuid> selection_;
    Observed<int> page_{0};
    Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Box rowBox_{Gtk::ORIENTATION_VERTICAL, 2};
    std::vector<Gtk::Button*> rows_;
    Gtk::Button add_;
    Gtk::Box right_{Gtk::ORIENTATION_VERTICAL, 0};
    HelperDetail* detail_ = nullptr;
    Gtk::Widget* placeholder_ = nullptr;
    SheetWidgets::Connections connections_;
    sigc::connection pendingRight_;
};

}  // namespace kv
