// One web view of the normal profile made ahead, whose web process already
// runs, for the next tab that needs a view. Starting a web process takes far
// longer than loading a small page in one that runs, so a new tab that takes
// the spare shows its page without that wait. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace kv::SpareWebView {

// Starts the network process of the normal profile, which all its views
// share, before the first page needs it.
void startNetworkProcess();

// Makes the spare when there is none and starts its web process, and from
// now on makes a new one after each use.
void prepare();

// The spare for a tab's normal view, owned by the caller (the floating
// reference already sunk) and in no container; null when none is ready.
// None is made while the process is short of file handles (WebViewRoom).
WebKitWebView* take();

// Drops the spare, because what new views are made from has changed, and
// makes a new one when spares are being prepared.
void renew();

// Whether a spare waits and its web process runs.
bool ready();

// Drops the spare and makes no more until the next prepare().
void stop();

}  // namespace kv::SpareWebView
