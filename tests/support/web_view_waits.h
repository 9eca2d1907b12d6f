// Waiting on a web view in tests that drive the main loop.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace kv::test {

// Waits for the view's next finished load; false when none came in time.
bool waitForLoad(WebKitWebView* view);
// Runs the script in the page (or the named script world) and returns its value as JSON text
// ("undefined" for a value JSON cannot hold), or nothing when it failed.
std::optional<std::string> evaluate(WebKitWebView* view, const std::string& script, const char* world = nullptr);
// A picture of what the view shows (the caller destroys it), or null when
// the engine gave none in time.
cairo_surface_t* snapshot(WebKitWebView* view);

}  // namespace kv::test
