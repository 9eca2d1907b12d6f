// The edit commands of the menu (undo, cut, copy …) go to the widget that
// has the keyboard focus, as its own keys would.
#pragma once

#include <gtk/gtk.h>

namespace kv {

enum class EditCommand { undo, redo, cut, copy, paste, selectAll };

// Sends the command to the window's focus widget: a text field, a text
// view, a selectable label or a web view. Nothing for other widgets.
void sendEditCommand(GtkWindow* window, EditCommand command);

}  // namespace kv
