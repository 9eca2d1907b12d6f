// Which web views may run in one web process. A popup's view is made
// related to its opener's and starts in the opener's process; ending that
// process for one of them would end the other's page too.
#pragma once

#include <webkit2/webkit2.h>

namespace kv::WebProcessShare {

// The view was made related to another one (its opener's).
void joined(WebKitWebView* view, WebKitWebView* relatedTo);

// Whether another view, not yet destroyed, may run in the view's web
// process. A view keeps counting as sharing after a navigation that might
// have moved it to a process of its own: ending a process another page
// needs is worse than leaving one running.
bool shared(WebKitWebView* view);

}  // namespace kv::WebProcessShare
