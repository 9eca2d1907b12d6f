/*
 * Holds a quit callback while the pages are counted and, if input would be lost, while a dialog is
 * open. The flag asking spans both waits: ask sets it, and either a count of zero or the dialog's
 * response clears it before the callback runs.
 */
#include "ui/quit_question.h"

#include <gtk/gtk.h>

namespace kv::QuitQuestion {
namespace {

bool asking = false;

void show(int tabs, Gtk::Window* parent, std::function<void()> quit) {
    GtkWidget* dialog = gtk_message_dialog_new(parent ? parent->gobj() : nullptr,
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", title);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message(tabs).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Beenden", GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Abbrechen", GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The connection owns the heap copy of the callback and deletes it through the destroy
    // notifier when the dialog goes.
    g_signal_connect_data(dialog, "response",
                          G_CALLBACK(+[](GtkDialog* d, int response, std::function<void()>* quit) {
                              // Moved out first, because destroying the dialog frees the function
                              // behind quit. Closing the dialog or pressing Escape gives another
                              // response and counts as "Abbrechen".
                              auto go = response == GTK_RESPONSE_OK ? std::move(*quit) : nullptr;
                              *quit = nullptr;
                              gtk_widget_destroy(GTK_WIDGET(d));
                              asking = false;
                              // Runs last, with the dialog gone and the flag cleared.
                              if (go) go();
                          }),
                          new std::function<void()>(std::move(quit)),
                          [](gpointer p, GClosure*) { delete static_cast<std::function<void()>*>(p); },
                          GConnectFlags(0));
    gtk_widget_show(dialog);
}

}  // namespace

std::string message(int tabs) {
    // 1 gives "In einem Tab", 3 gives "In 3 Tabs".
    const std::string where = tabs == 1 ? "In einem Tab" : "In " + std::to_string(tabs) + " Tabs";
    return where + " geht verloren, was du dort eingegeben hast.";
}

void ask(Browser& browser, Gtk::Window* parent, std::function<void()> quit) {
    if (asking) return;
    asking = true;
    // The main window lives as long as the program; it may be hidden by
    // the time the pages have answered.
    browser.countTabsLosingInput([parent, quit = std::move(quit)](int tabs) mutable {
        if (tabs == 0) {
            asking = false;
            quit();
            return;
        }
        // A hidden parent is passed as null, so the dialog then stands on its own.
        show(tabs, parent && parent->get_visible() ? parent : nullptr, std::move(quit));
    });
}

}  // namespace kv::QuitQuestion
