// Key presses as the keyboard sends them, handed to GTK for a window.
#pragma once

#include <gdk/gdk.h>

namespace kv::test {

// A press and a release of the key in the GDK window, with the key's code
// and Shift for a key on the shifted level; then the main loop runs them.
void pressKey(GdkWindow* window, guint keyval, GdkModifierType modifiers = GdkModifierType(0));

}  // namespace kv::test
