// How the window asks the user whether to leave a page that asks before it
// is left (its tab closed, reloaded, sent elsewhere); installed as the tabs'
// dialog presenter at launch. A page's alert, confirm and prompt wait in
// their tab for the page area to show them (PageDialogView).
#pragma once

#include <functional>

#include "core/tab.h"

namespace kv {

void presentPageDialog(const PageDialog& request, std::function<void(PageDialogAnswer)> answer);

}  // namespace kv
