// The GTK application around AppDelegate.
#pragma once

#include <gtkmm/application.h>

#include <string>

namespace kv {

class AppDelegate;

// Runs the program; returns its exit status.
int runApplication(int argc, char** argv);

// The running GTK application and its delegate (null before runApplication).
Glib::RefPtr<Gtk::Application> gtkApplication();
AppDelegate* appDelegate();

// A launch step failed: logs the reason (log file and stderr) and quits; the
// program then ends with status 1.
void failLaunch(const std::string& reason);

}  // namespace kv
