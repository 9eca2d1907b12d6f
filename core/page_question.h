// A yes-or-no question to a page, in the program's own script world, that
// ends by its deadline whatever the page does.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>

namespace kv::PageQuestion {

// Runs script in the view's page and hands its answer to answer, once:
// whether the script gave true, or nothing when the page did not answer
// within the time given (stuck in a loop, held by its dialog) or the script
// failed.
void ask(WebKitWebView* view, const char* script, std::chrono::milliseconds within,
         std::function<void(std::optional<bool>)> answer);

}  // namespace kv::PageQuestion
