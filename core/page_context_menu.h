// The page's context menu: the engine's own items in its German words, with
// "Tab" where the engine says "Reiter" or "Fenster" (whatever a page or the
// menu opens in a new window opens as a tab here), without the item that
// opens the engine's developer tool, an English one (developers reach that
// tool through the engine's remote inspector instead, README), and without
// the engine's items that have no German words.
#pragma once

#include <webkit2/webkit2.h>

namespace kv::PageContextMenu {

// Shapes every context menu the view shows.
void attach(WebKitWebView* view);

}  // namespace kv::PageContextMenu
