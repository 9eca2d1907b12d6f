// The sheet "Verlauf": the visited pages, newest first, with a search; a
// click opens a page in a new tab, the context menu deletes one entry, and
// "Alles löschen" clears the history on disk at once.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menu.h>
#include <gtkmm/searchentry.h>

#include <map>
#include <memory>
#include <vector>

#include "core/store.h"
#include "ui/sheets/sheet_frame.h"
#include "ui/sheets/sheet_models.h"
#include "ui/sheets/sheet_widgets.h"

namespace kv {

class MonogramView;

class HistoryView : public SheetFrame {
public:
    static constexpr const char* clearQuestion = "Den ganzen Verlauf löschen?";

    explicit HistoryView(SheetModels models);
    ~HistoryView() override;

    Gtk::SearchEntry& search() { return search_; }
    Gtk::Button& clearAll() { return clearAll_; }
    Gtk::ListBox& list() { return list_; }
    // The entries the rows show, in row order.
    const std::vector<HistoryEntry>& shown() const { return shown_; }

    void open(std::size_t row);
    // The context menu of a row, as a right click opens it.
    Gtk::Menu* contextMenu(std::size_t row);
    void remove(std::size_t row);
    // "Alles löschen": asks, then clears.
    void askToClear();
    void clearHistory();

private:
    void refresh();
    const std::string& timeText(Date date);
    bool onPress(GdkEventButton* event);

    SheetModels models_;
    Gtk::SearchEntry search_;
    Gtk::Button clearAll_{"Alles löschen"};
    Gtk::ListBox list_;
    std::vector<HistoryEntry> shown_;
    struct RowParts {
        Gtk::ListBoxRow* row = nullptr;
        MonogramView* monogram = nullptr;
        Gtk::Label* title = nullptr;
        Gtk::Label* url = nullptr;
        Gtk::Label* time = nullptr;
    };
    std::vector<RowParts> rows_;
    std::map<double, std::string> times_;
    std::unique_ptr<Gtk::Menu> menu_;
    SheetWidgets::Connections connections_;
};

}  // namespace kv
