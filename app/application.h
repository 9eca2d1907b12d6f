// The GTK application around AppDelegate.
#pragma once

#include <gtkmm/application.h>

namespace kv {

class AppDelegate;

// Runs the program; returns its exit status.
int runApplication(int argc, char** argv);

// The running GTK application and its delegate (null before runApplication).
Glib::RefPtr<Gtk::Application> gtkApplication();
AppDelegate* appDelegate();

}  // namespace kv
