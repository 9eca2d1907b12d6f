// The question of a page that asks before it is left, as a GTK dialog over
// the window that shows the page, or free-standing for a page hosted off
// screen. A page's alert, confirm and prompt belong to its tab: the page
// area shows them (PageDialogView).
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
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", request.title.c_str());
    if (!request.message.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.message.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), leaveButton(request.leaving), GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Bleiben", GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    struct Pending {
        std::function<void(PageDialogAnswer)> answer;
    };
    g_signal_connect_data(dialog, "response",
                          G_CALLBACK(+[](GtkDialog* d, int response, Pending* p) {
                              PageDialogAnswer a;
                              a.confirmed = response == GTK_RESPONSE_OK;
                              auto done = std::move(p->answer);
                              p->answer = nullptr;
                              gtk_widget_destroy(GTK_WIDGET(d));
                              if (done) done(a);
                          }),
                          new Pending{std::move(answer)},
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
    if (request.kind != PageDialog::Kind::leave) return;  // the tab keeps it until it is answered there
    showGtkDialog(request, request.view ? dialogParent(request.view) : nullptr, std::move(answer));
}

}  // namespace kv
