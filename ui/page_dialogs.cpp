// A page's alert, confirm and prompt, and the question of a page that asks
// before it is left, as GTK dialogs, over the window that
// shows the page, or free-standing for a page hosted off screen.
#include "ui/page_dialogs.h"

#include <gtk/gtk.h>

namespace kv {
namespace {

GtkWindow* dialogParent(WebKitWebView* view) {
    // Only a real window on screen; a view hosted off screen gets a free-standing dialog.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (!GTK_IS_WINDOW(top) || GTK_IS_OFFSCREEN_WINDOW(top) || !gtk_widget_get_visible(top)) return nullptr;
    return GTK_WINDOW(top);
}

// The button that goes on with what the user is about to do.
const char* leaveButton(Leaving leaving) {
    switch (leaving) {
        case Leaving::close: return "Schließen";
        case Leaving::sleep: return "Schlafen legen";
        default: return "Verlassen";
    }
}

void showGtkDialog(const PageDialog& request, GtkWindow* parent, std::function<void(PageDialogAnswer)> answer) {
    bool alert = request.kind == PageDialog::Kind::alert;
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                               alert ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE, "%s", request.title.c_str());
    if (!request.message.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.message.c_str());
    GtkWidget* entry = nullptr;
    if (request.kind == PageDialog::Kind::leave) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), leaveButton(request.leaving), GTK_RESPONSE_OK);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Bleiben", GTK_RESPONSE_CANCEL);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    } else if (!alert) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Abbrechen", GTK_RESPONSE_CANCEL);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    if (request.kind == PageDialog::Kind::prompt) {
        entry = gtk_entry_new();
        gtk_widget_set_size_request(entry, 260, 24);
        gtk_entry_set_text(GTK_ENTRY(entry), request.defaultText.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry, FALSE, FALSE, 0);
        gtk_widget_show(entry);
    }
    struct Pending {
        std::function<void(PageDialogAnswer)> answer;
        GtkWidget* entry;
    };
    g_signal_connect_data(dialog, "response",
                          G_CALLBACK(+[](GtkDialog* d, int response, Pending* p) {
                              PageDialogAnswer a;
                              a.confirmed = response == GTK_RESPONSE_OK;
                              if (a.confirmed && p->entry) a.text = gtk_entry_get_text(GTK_ENTRY(p->entry));
                              auto done = std::move(p->answer);
                              p->answer = nullptr;
                              gtk_widget_destroy(GTK_WIDGET(d));
                              if (done) done(a);
                          }),
                          new Pending{std::move(answer), entry},
                          [](gpointer p, GClosure*) { delete static_cast<Pending*>(p); }, GConnectFlags(0));
    // The page that asked is gone (its tab closed, its process ended): the
    // dialog goes with it, dismissed.
    if (request.view) {
        auto dismiss = G_CALLBACK(+[](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); });
        g_signal_connect_object(request.view, "destroy", dismiss, dialog, G_CONNECT_SWAPPED);
        g_signal_connect_object(request.view, "web-process-terminated", dismiss, dialog, G_CONNECT_SWAPPED);
    }
    gtk_widget_show(dialog);
}

}  // namespace

void presentPageDialog(const PageDialog& request, std::function<void(PageDialogAnswer)> answer) {
    showGtkDialog(request, request.view ? dialogParent(request.view) : nullptr, std::move(answer));
}

}  // namespace kv
