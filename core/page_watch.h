// What the program learns from every frame of a tab's pages that the engine
// does not tell: which link with a download attribute was clicked with Ctrl
// or the middle button, and whether a page holds frames of another host (the
// engine does not say which frame opened a dialog). A script of the program
// reports both from each frame; it runs in the program's own script world,
// so page scripts can neither see it nor post in its name. It also hands
// the moves of the focus and the input in each frame, from before any page
// script, to the key watch of the login tools' page scripts.
#pragma once

#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace kv::PageWatch {

inline constexpr const char* handlerName = "kalvorineSeite";

// Adds the script and its handler to the content manager of a new view.
void install(WebKitUserContentManager* manager);

// Whether uri is the download link last clicked with Ctrl or the middle
// button in a view of this manager; the click is forgotten either way.
bool takeDownloadClick(WebKitUserContentManager* manager, const std::string& uri);

// Whether a page on this host has held a frame of another host (or one
// whose host is unknown) in a view of this manager.
bool hadForeignFrame(WebKitUserContentManager* manager, const std::string& host);

}  // namespace kv::PageWatch
