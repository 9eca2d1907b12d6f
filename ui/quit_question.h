// Quitting from the window (Strg+Q, "Kalvorine beenden"): when pages would
// lose what the user typed into them, one question for all tabs names how
// many. An end from outside (a signal, the session's end) never asks.
#pragma once

#include <gtkmm/window.h>

#include <functional>
#include <string>

#include "core/browser.h"

namespace kv::QuitQuestion {

inline constexpr const char* title = "Kalvorine beenden?";
// What the question says for that many tabs.
std::string message(int tabs);

// Quits at once when no page would lose anything, else once the user chose
// "Beenden"; "Abbrechen" keeps the program and every tab as they are. While
// the pages are asked or the question is open, a further quit does nothing.
void ask(Browser& browser, Gtk::Window* parent, std::function<void()> quit);

}  // namespace kv::QuitQuestion
