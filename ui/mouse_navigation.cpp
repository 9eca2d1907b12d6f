/*
 * Turns a press of two extra mouse buttons into application actions, fired by name; the handler
 * uses this object, which therefore has to live as long as the gesture can fire.
 */
#include "ui/mouse_navigation.h"

#include <gtkmm/application.h>

namespace kv {

MouseNavigation::MouseNavigation(Gtk::Window& window) : window_(window) {
    gesture_ = Gtk::GestureMultiPress::create(window_);
    gesture_->set_button(0);  // every button; all but two are let through at once
    gesture_->set_propagation_phase(Gtk::PHASE_CAPTURE);
    gesture_->signal_pressed().connect([this](int, double, double) {
        const guint button = gesture_->get_current_button();
        const char* action = button == backButton ? "back" : button == forwardButton ? "forward" : nullptr;
        if (!action) {
            // Denied, the sequence goes on to the widgets below, so ordinary clicks still reach
            // them.
            gesture_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
            return;
        }
        gesture_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
        if (GtkApplication* app = gtk_window_get_application(window_.gobj()))
            g_action_group_activate_action(G_ACTION_GROUP(app), action, nullptr);
    });
}

}  // namespace kv
