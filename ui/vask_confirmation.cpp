// The dialog shows the whole command, so the user approves exactly what will
// run.
#include "ui/vask_confirmation.h"

#include <gtk/gtk.h>

#include "ui/main_window.h"

namespace kv::VaskTools {
namespace {

// The returned scroller holds a floating reference that the box it is packed into takes over, and
// the text view belongs to the scroller, so the caller frees neither.
GtkWidget* commandView(const std::string& befehl) {
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    // Breaks at any character: the scroller has no horizontal scrollbar, so a long command without
    // spaces must still wrap to stay in view.
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 6);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 6);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), befehl.c_str(), int(befehl.size()));
    gtk_widget_set_name(view, "vask-befehl");

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scroller), 480);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 80);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 320);
    // Lets the box grow with the command from 80 to 320 pixels; a longer command scrolls
    // vertically inside it.
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_container_add(GTK_CONTAINER(scroller), view);
    return scroller;
}

}  // namespace

// The strings come by value, so they live in the coroutine's frame and outlast the caller's own
// while the dialog waits for an answer.
Task<bool> confirm(std::string helper, std::string titel, std::string bild, std::string befehl) {
    co_await resumeOnMain();
    // The command box shows only valid UTF-8 without NUL; anything else would
    // leave it empty while the job ran the part before the NUL.
    if (!g_utf8_validate(befehl.data(), gssize(befehl.size()), nullptr)) co_return false;
    MainWindow* main = mainWindow();
    if (!main) co_return false;
    GtkWindow* parent = GTK_WINDOW(main->gobj());
    main->presentToFront();
    const bool askAttention = !gtk_window_is_active(parent);
    if (askAttention) gtk_window_set_urgency_hint(parent, TRUE);

    const std::string message = helper + " möchte einen Auftrag auf vask starten";
    // The text goes in through "%s", so a percent sign in the helper's name is shown and not read
    // as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", message.c_str());
    g_object_ref_sink(dialog);  // held until the answer is in, whatever destroys it
    gtk_widget_set_name(dialog, "vask-confirmation");
    const std::string details = "„" + titel + "“\nBild: " + bild + "\n\nBefehl:";
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(area), commandView(befehl), TRUE, TRUE, 0);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Ablehnen", GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Auftrag starten", GTK_RESPONSE_ACCEPT);
    // Enter refuses by default. Only the accept response allows the job, so closing the dialog,
    // which sends another response, refuses too.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    gtk_widget_show_all(dialog);

    const bool allowed = co_await awaitCallback<bool>([dialog](std::function<void(bool)> resolve) {
        // One heap copy serves both signal handlers and must outlive the lambda that makes it,
        // since the answer comes later.
        auto* done = new std::function<void(bool)>(std::move(resolve));
        g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                                  (*static_cast<std::function<void(bool)>*>(data))(response == GTK_RESPONSE_ACCEPT);
                              }),
                              done, nullptr, GConnectFlags(0));
        // A dialog that goes without an answer (the window closes) refuses.
        g_signal_connect_data(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                  (*static_cast<std::function<void(bool)>*>(data))(false);
                              }),
                              done, [](gpointer data, GClosure*) {
                                  // Runs when the destroy handler is dropped, which is after it
                                  // has had its last call. The response connection passes no such
                                  // function, or the copy would be deleted twice.
                                  delete static_cast<std::function<void(bool)>*>(data);
                              },
                              GConnectFlags(0));
    });
    // The main window may have gone during the wait, leaving parent dangling, so the pointers are
    // compared before parent is touched.
    if (askAttention && mainWindow() == main) gtk_window_set_urgency_hint(parent, FALSE);
    // Works even if the parent has already destroyed the dialog: the reference taken above keeps
    // the pointer valid, and destroying it twice does nothing more.
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    co_return allowed;
}

}  // namespace kv::VaskTools
