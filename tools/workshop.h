// The off-screen window that hosts the web views of tabs a tool works in
// while the main window does not show them. An off-screen window renders at
// full speed and takes synthesized input, unlike a hidden container.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kv::Workshop {

constexpr int width = 1280;
constexpr int height = 860;

// Created on first use and never released.
GtkWidget* window();
// The parent of every hosted web view; each child fills its bounds.
GtkWidget* contentView();

// A view that sits in no window is moved into the content view, filling it;
// a view inside any window is left where it is.
void host(WebKitWebView* view);

// The window that holds the widget, or null.
GtkWidget* windowOf(GtkWidget* widget);

// Whether the view sits in a visible window other than this one: a window
// the user sees has taken it over.
bool onScreen(WebKitWebView* view);

}  // namespace kv::Workshop
