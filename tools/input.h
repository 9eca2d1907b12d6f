// Mouse, wheel and key input for a web view, as if a person used the mouse
// and the keyboard. Every event is made here and handed straight to the view
// (gtk_widget_event); nothing goes through the X server, so the user's own
// pointer never moves and a view in the off-screen workshop gets the same
// events as one on screen. A view that is not realized or not yet allocated
// gets no event. Points are view points: the view's own space, origin at its
// top-left corner, y downward. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "base/task.h"
#include "core/tab.h"

namespace kv::Input {

// Modifier keys held with a click or a key. "command" is the platform's
// shortcut key, which is Ctrl here; it is kept apart from "control" because
// only command alone turns a, c, v, x and z into editing commands.
enum Modifier : unsigned {
    command = 1u << 0,
    shift = 1u << 1,
    option = 1u << 2,
    control = 1u << 3,
};
using Modifiers = unsigned;

// One pointer move to the point.
void move(WebKitWebView* view, PagePoint point);

// A move, then count presses and releases of the left button (at least
// one) with the modifiers held; the engine counts presses that follow each
// other within the double-click time as a double click.
Task<void> click(WebKitWebView* view, PagePoint point, int count, Modifiers flags);

// Press at from, 14 even moves with the button held, release at to.
Task<void> drag(WebKitWebView* view, PagePoint from, PagePoint to);

// Wheel steps of at most about 120 view points at the point; a positive dy
// scrolls toward the end of the page.
Task<void> scroll(WebKitWebView* view, PagePoint at, double dy);

// Types the text one user-perceived character at a time, pausing delayMs
// after each. A line feed is the Enter key.
Task<void> type(WebKitWebView* view, std::string text, int delayMs);

// Presses one key or combination such as "Enter" or "cmd+a". False when no
// key could be made out of it, and for an editing shortcut (select all,
// copy, paste, cut, undo) that the page's editor cannot carry out now.
// Throws the page deadline's ToolError when the page does not answer.
Task<bool> press(WebKitWebView* view, std::string combination);

}  // namespace kv::Input
