// Notes that the page a tool works in is being left while it types. A key
// sent after a navigation has started can reach the next page once that
// replaces this one; the engine reports the start before it answers any
// later script, and the next page cannot arrive before the program has
// allowed the navigation, so a key sent while none has started, and taken
// by the page before the next one is sent, reaches this page.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "tools/view_signal.h"

namespace kv::Tools {

class NavigationWatch {
public:
    explicit NavigationWatch(WebKitWebView* view);

    // A navigation of the view has started, been redirected or committed
    // since the watch began.
    bool started() const { return started_; }
    // That, or the view's address is on another origin than when the watch
    // began (a page changes its address within its own origin as it likes,
    // a search field that writes what is typed into the address, say).
    bool left() const;

private:
    bool started_ = false;
    std::string origin_;
    ViewSignal changed_;
};

}  // namespace kv::Tools
