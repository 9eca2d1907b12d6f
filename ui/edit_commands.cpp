/*
 * Routes a menu command to the focused widget by its type. A web view gets WebKit's editing
 * command; GTK text widgets get a selection call or the clipboard signal their own key bindings
 * use. The two helpers translate the command into the name each side expects.
 */
#include "ui/edit_commands.h"

#include <webkit2/webkit2.h>

namespace kv {
namespace {

// Null for undo, redo and selectAll, which sendEditCommand() handles before it asks for a signal.
const char* clipboardSignal(EditCommand command) {
    switch (command) {
        case EditCommand::cut: return "cut-clipboard";
        case EditCommand::copy: return "copy-clipboard";
        case EditCommand::paste: return "paste-clipboard";
        default: return nullptr;
    }
}

const char* webCommand(EditCommand command) {
    switch (command) {
        case EditCommand::undo: return WEBKIT_EDITING_COMMAND_UNDO;
        case EditCommand::redo: return WEBKIT_EDITING_COMMAND_REDO;
        case EditCommand::cut: return WEBKIT_EDITING_COMMAND_CUT;
        case EditCommand::copy: return WEBKIT_EDITING_COMMAND_COPY;
        case EditCommand::paste: return WEBKIT_EDITING_COMMAND_PASTE;
        case EditCommand::selectAll: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    }
    return nullptr;
}

}  // namespace

void sendEditCommand(GtkWindow* window, EditCommand command) {
    GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
    if (!focus) return;
    // Tested first because a web view takes all six commands, including undo and redo, which stop
    // below for other widgets.
    if (WEBKIT_IS_WEB_VIEW(focus)) {
        webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), webCommand(command));
        return;
    }
    // GTK's text widgets keep no undo history of their own.
    if (command == EditCommand::undo || command == EditCommand::redo) return;
    if (command == EditCommand::selectAll) {
        // An end of -1 selects up to the end of the text.
        if (GTK_IS_EDITABLE(focus)) gtk_editable_select_region(GTK_EDITABLE(focus), 0, -1);
        else if (GTK_IS_TEXT_VIEW(focus)) g_signal_emit_by_name(focus, "select-all", TRUE);
        else if (GTK_IS_LABEL(focus) && gtk_label_get_selectable(GTK_LABEL(focus)))
            gtk_label_select_region(GTK_LABEL(focus), 0, -1);
        return;
    }
    // A label has a copy signal but none for cut or paste, and emitting a signal the type lacks
    // makes GLib warn. So labels are let through for copy alone.
    const bool writes = command != EditCommand::copy;
    if (GTK_IS_ENTRY(focus) || GTK_IS_TEXT_VIEW(focus) || (!writes && GTK_IS_LABEL(focus)))
        g_signal_emit_by_name(focus, clipboardSignal(command));
}

}  // namespace kv
