// The views that other parts of the window put into the places the root
// view, the page area, the toolbar and the assistant panel keep for them.
// Each returns a new managed widget, or null while the view is not built;
// the caller then leaves its place empty.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm/widget.h>

#include "core/browser.h"

namespace kv {

struct Helper;

namespace SlotViews {

// The sidebar column (238 px wide), made once with the root view.
Gtk::Widget* sidebar();
// The command palette laid over the window, made afresh at each appearance.
Gtk::Widget* palette();
// A sheet's content, made afresh at each presentation.
Gtk::Widget* sheet(Browser::Sheet which);
// The start page of a tab without an address.
Gtk::Widget* startPage();
// The find bar over the page.
Gtk::Widget* findBar();
// The banner offering to save a captured login.
Gtk::Widget* saveBanner(const SavePrompt& prompt);
// The toolbar's login key for the selected tab.
Gtk::Widget* loginMenu(const std::shared_ptr<BrowserTab>& tab);
// The content of the toolbar's downloads popover.
Gtk::Widget* downloads();
// The view of an empty conversation; ask sends a suggestion.
Gtk::Widget* emptyChat(const Helper& helper, std::function<void(const std::string&)> ask);
// The composer's voice strip for the panel's helper.
Gtk::Widget* voiceStrip(const Helper& helper);

}  // namespace SlotViews
}  // namespace kv
