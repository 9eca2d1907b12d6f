// Whether the process has the file handles a new child process takes: a web
// view's web process (its socket, shared memory and the spawn's own pipes)
// or a helper's CLI. Without them the spawn would end the whole program; the
// tab, the page or the helper is refused instead.
#pragma once

#include <cstddef>
#include <string>

namespace kv::WebViewRoom {

// Free handles a new web view needs: a spawn with 4 free ended the
// program (measured); the rest is room for a snapshot of the page beside it.
inline constexpr std::size_t kHandles = 12;

// Whether a new web view would find its handles now; counted anew each time.
bool enough();

// What is not done for want of handles, as the refusal names it.
inline constexpr const char* kNoTab = "öffnet oder weckt deshalb gerade keinen Tab";
inline constexpr const char* kNoFreshPage = "lädt deshalb gerade keine Seite in einem neuen Prozess";
inline constexpr const char* kNoHelper = "startet deshalb gerade keinen Helfer";

// What the user and the helpers are told when a tab (or what notNow names)
// is refused for that.
std::string refusal(const char* notNow = kNoTab);

// Writes the refusal to the log, once for each kind (what names what was
// not done) until the handles suffice again.
void logRefusal(const char* what = "Tab nicht geöffnet");

}  // namespace kv::WebViewRoom
