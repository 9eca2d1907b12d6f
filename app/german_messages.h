// The words that GTK and the web engine take from their own translations (the
// page's and the text fields' context menus, the about window's buttons)
// follow the desktop's locale. The window speaks German on every desktop.
#pragma once

namespace kv {

// Pins the language of messages to German in the environment, before GTK
// starts, for this process and the engine's processes it starts. Numbers,
// dates and every other format stay the desktop's where the machine has its
// locale.
void pinGermanMessages();

}  // namespace kv
