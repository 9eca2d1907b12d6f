// The question before something is deleted for good: a modal dialog over the
// window the asking widget is in, "Abbrechen" its default (Return and
// Escape keep everything) and "Löschen" the other answer.
#pragma once

#include <gtkmm/messagedialog.h>

#include <string>

#include <sigc++/functors/slot.h>

namespace kv::DeletionQuestion {

inline constexpr const char* deleteLabel = "Löschen";
inline constexpr const char* cancelLabel = "Abbrechen";

// Shows the question and returns at once. confirmed runs after "Löschen"
// only; a slot of a widget that is gone by then does not run. The dialog
// closes itself when the asking widget leaves the screen. Returns the dialog,
// which lives until it is answered.
Gtk::MessageDialog* ask(Gtk::Widget& from, const std::string& question, const std::string& detail,
                        sigc::slot<void()> confirmed);

}  // namespace kv::DeletionQuestion
