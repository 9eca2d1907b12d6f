/*
 * Asks for the user's account password in a GTK dialog and gives back a single yes or no.
 * authenticate() awaits askInDialog(), which creates a PasswordDialog on the heap and connects it
 * to the dialog's response signal. check() then passes the typed text to PAM from a spawned
 * coroutine, and finish() closes the dialog, answers the waiting coroutine and deletes the object.
 * PAM itself runs on a worker thread, so the main loop keeps going during a check.
 */
#include "platform/owner_auth.h"

#include <gtk/gtk.h>

#include <cstring>

#include "platform/pam_check.h"

namespace kv {
namespace {

// Counted per dialog: after the first and second wrong password the user may try again, and the
// third makes attempts reach 3 and ends the dialog with false.
constexpr int maxAttempts = 3;

// One open dialog; it resolves the question once and then destroys itself.
struct PasswordDialog {
    GtkWidget* dialog = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* status = nullptr;
    std::function<void(bool)> resolve;
    std::string user;
    int attempts = 0;
    bool checking = false;

    // The callback is moved out first, so it can be called once the dialog is gone and cannot be
    // called twice. The object no longer exists when this returns, so callers must leave at once
    // without touching a member.
    void finish(bool ok) {
        auto done = std::move(resolve);
        resolve = nullptr;
        gtk_widget_destroy(dialog);
        if (done) done(ok);
        delete this;
    }

    // Locks the entry and the OK button while PAM works, so the next password cannot be sent
    // before the answer to the last one. check() lifts this only after a wrong password with
    // attempts left.
    void setBusy(bool busy) {
        checking = busy;
        gtk_widget_set_sensitive(entry, !busy);
        gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog), GTK_RESPONSE_OK, !busy);
    }

    void check() {
        // The entry owns the text it returns, so it is copied before the field is cleared. An
        // empty field returns here without using up an attempt.
        std::string password = gtk_entry_get_text(GTK_ENTRY(entry));
        if (password.empty()) return;
        // Clear the field at once so the text does not linger in the widget.
        gtk_editable_delete_text(GTK_EDITABLE(entry), 0, -1);
        ++attempts;
        setBusy(true);
        gtk_label_set_text(GTK_LABEL(status), "Wird geprüft …");
        spawn([this, password = std::move(password)]() mutable -> Task<void> {
            bool ok = co_await checkAccountPasswordAsync(user, std::move(password));
            if (ok) {
                finish(true);
                co_return;
            }
            if (attempts >= maxAttempts) {
                finish(false);
                co_return;
            }
            setBusy(false);
            gtk_label_set_text(GTK_LABEL(status), "Das Passwort ist falsch.");
            gtk_widget_grab_focus(entry);
        });
    }

    static void onResponse(GtkDialog*, int response, gpointer data) {
        auto* self = static_cast<PasswordDialog*>(data);
        if (self->checking) return;
        if (response == GTK_RESPONSE_OK)
            self->check();
        else
            self->finish(false);
    }
};

GtkWindow* activeWindow() {
    // Null, and so a dialog without a parent, when the program has no GtkApplication or that has
    // no window.
    auto* app = g_application_get_default();
    if (app && GTK_IS_APPLICATION(app)) return gtk_application_get_active_window(GTK_APPLICATION(app));
    return nullptr;
}

// Opens the dialog; the awaiting coroutine resumes with its answer.
CallbackAwaiter<bool> askInDialog(std::string reason) {
    return awaitCallback<bool>([reason = std::move(reason)](std::function<void(bool)> resolve) {
        // Owned by itself from here on: finish() is what deletes it.
        auto* d = new PasswordDialog;
        d->resolve = std::move(resolve);
        d->user = currentUserName();
        d->dialog = gtk_dialog_new_with_buttons("Kalvorine", activeWindow(),
                                                GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                "Abbrechen", GTK_RESPONSE_CANCEL, "Bestätigen", GTK_RESPONSE_OK,
                                                nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(d->dialog), GTK_RESPONSE_OK);
        gtk_window_set_resizable(GTK_WINDOW(d->dialog), FALSE);

        auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
        gtk_container_set_border_width(GTK_CONTAINER(box), 16);
        auto* title = gtk_label_new(reason.c_str());
        gtk_label_set_xalign(GTK_LABEL(title), 0);
        gtk_label_set_line_wrap(GTK_LABEL(title), TRUE);
        PangoAttrList* bold = pango_attr_list_new();
        pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        gtk_label_set_attributes(GTK_LABEL(title), bold);
        // The label keeps its own reference to the list.
        pango_attr_list_unref(bold);
        std::string prompt = "Gib das Passwort deines Benutzerkontos „" + d->user + "“ ein.";
        auto* text = gtk_label_new(prompt.c_str());
        gtk_label_set_xalign(GTK_LABEL(text), 0);
        gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
        d->entry = gtk_entry_new();
        gtk_entry_set_visibility(GTK_ENTRY(d->entry), FALSE);
        gtk_entry_set_input_purpose(GTK_ENTRY(d->entry), GTK_INPUT_PURPOSE_PASSWORD);
        // Together with the default response set above, Enter in the entry works like the OK
        // button.
        gtk_entry_set_activates_default(GTK_ENTRY(d->entry), TRUE);
        d->status = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(d->status), 0);
        gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), d->entry, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), d->status, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(d->dialog))), box);

        g_signal_connect(d->dialog, "response", G_CALLBACK(PasswordDialog::onResponse), d);
        gtk_widget_show_all(d->dialog);
        gtk_widget_grab_focus(d->entry);
    });
}

class AccountPasswordAuth final : public OwnerAuth {
public:
    // Each call opens a new dialog, so the attempts start again from zero.
    Task<bool> authenticate(std::string reason) override { co_return co_await askInDialog(reason); }
};

}  // namespace

std::shared_ptr<OwnerAuth> OwnerAuth::accountPassword() { return std::make_shared<AccountPasswordAuth>(); }

}  // namespace kv
