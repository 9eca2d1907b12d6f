// Whether a page holds text the user typed into it. The engine says nothing
// of it; a script of the program notes in every top-level page the fields
// that the keyboard typed into (trusted input events), and a field counts
// while it holds text other than what the page put there. It runs in the
// program's own script world, so page scripts can neither see nor fake it.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

namespace kv::TypedText {

// Adds the script to the content manager of a new view.
void install(WebKitUserContentManager* manager);

// Asks the view's page; answer is false when the page does not answer
// within the time given (it is stuck, or held by its dialog).
void ask(WebKitWebView* view, std::chrono::milliseconds within, std::function<void(bool)> answer);

}  // namespace kv::TypedText
