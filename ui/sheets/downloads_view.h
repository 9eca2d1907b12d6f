// The content of the toolbar's downloads popover: the twelve newest
// downloads with their state and progress, "Ordner" and "Aufräumen".
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <vector>

#include "core/downloads.h"
#include "ui/sheets/download_rows.h"
#include "ui/sheets/sheet_widgets.h"

namespace kv {

class DownloadsView : public Gtk::Box {
public:
    explicit DownloadsView(Downloads& downloads);
    ~DownloadsView() override;

    struct Row {
        Uuid id;
        DownloadRows::State state;
        bool reveal;
        Gtk::Image* icon;
        Gtk::Label* name;
        Gtk::ProgressBar* progress;  // null unless running
        Gtk::Button* revealButton;   // null unless done with a file
    };
    const std::vector<Row>& rows() const { return rows_; }
    Gtk::Button& folder() { return folder_; }
    Gtk::Button& clear() { return clear_; }
    Gtk::Label& empty() { return *empty_; }

private:
    void refresh();
    Gtk::Widget* makeRow(const DownloadItem& item);

    Downloads& downloads_;
    Gtk::Button folder_{"Ordner"}, clear_{"Aufräumen"};
    Gtk::Label* empty_ = nullptr;
    Gtk::Box rowsBox_{Gtk::ORIENTATION_VERTICAL, 8};
    std::vector<Row> rows_;
    SheetWidgets::Connections connections_;
};

}  // namespace kv
