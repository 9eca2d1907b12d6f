/*
 * Opens a modal dialog that owns itself: it is created with new, answered once, and deleted from
 * an idle callback. A click, a close and the asking widget's unmapping all arrive as a response,
 * so one handler does the cleanup.
 */
#include "ui/sheets/deletion_question.h"

#include <glibmm/main.h>

namespace kv::DeletionQuestion {

Gtk::MessageDialog* ask(Gtk::Widget& from, const std::string& question, const std::string& detail,
                        sigc::slot<void()> confirmed) {
    auto* dialog = new Gtk::MessageDialog(question, /*use_markup=*/false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE,
                                          /*modal=*/true);
    dialog->set_name("deletion-question");
    if (!detail.empty()) dialog->set_secondary_text(detail);
    // An asking widget that sits in no window gets a dialog without a parent.
    if (auto* top = dynamic_cast<Gtk::Window*>(from.get_toplevel()); top && top->get_is_toplevel())
        dialog->set_transient_for(*top);
    auto* cancel = dialog->add_button(cancelLabel, Gtk::RESPONSE_CANCEL);
    auto* remove = dialog->add_button(deleteLabel, Gtk::RESPONSE_ACCEPT);
    remove->get_style_context()->add_class("destructive-action");
    dialog->set_default_response(Gtk::RESPONSE_CANCEL);

    // The asking view may go (its sheet closed) while the question is open.
    auto gone = std::make_shared<sigc::connection>(from.signal_unmap().connect([dialog] {
        dialog->response(Gtk::RESPONSE_CANCEL);
    }));
    auto answered = std::make_shared<bool>(false);
    dialog->signal_response().connect([dialog, gone, answered, confirmed](int response) {
        // Only the first response counts, so confirmed cannot run twice nor the dialog be deleted
        // twice.
        if (*answered) return;
        *answered = true;
        gone->disconnect();
        dialog->hide();
        // The dialog is still emitting its response signal here, so deletion waits for the main
        // loop.
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
        if (response == Gtk::RESPONSE_ACCEPT) confirmed();
    });
    dialog->show();
    cancel->grab_focus();
    return dialog;
}

}  // namespace kv::DeletionQuestion
