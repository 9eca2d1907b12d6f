// The off-screen window that hosts the web views of tabs a tool works in
// while no window the user sees shows them. An off-screen window renders at
// full speed and takes synthesized input, unlike a hidden container or a
// hidden window.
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

// A view that sits in no window, or that a window does not show, is moved
// into the content view, filling it; a view in the workshop or shown in a
// window on screen is left where it is. Either way the view has its size
// when this returns.
void host(WebKitWebView* view);

// The window that holds the widget, or null.
GtkWidget* windowOf(GtkWidget* widget);

// Whether a window other than this one shows the view: a window the user
// sees has taken it over.
bool onScreen(WebKitWebView* view);

// Makes the window count as focused, as a window the user clicked into
// would, so that the pages in it have the focus. The desktop never focuses
// an off-screen window by itself.
void takeFocus();

}  // namespace kv::Workshop
