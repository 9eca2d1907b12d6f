// The helper's visible pointer: moved to where a tool is about to act, so
// that the user sees it before the action happens.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "base/task.h"
#include "core/tab.h"

namespace kv::Tools {

// Moves the tab's agentPointer to the view point (placing it first at the
// bottom centre of the view when no pointer is shown) and waits while the
// window animates it: long in the tab the user sees, briefly elsewhere.
// Throws TabClosed when the tab was closed meanwhile, else never fails.
Task<void> showPointer(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, PagePoint point);

}  // namespace kv::Tools
