// How the window asks the user a page's alert, confirm or prompt, or whether
// to leave a page that asks before it is left; installed
// as the tabs' dialog presenter at launch.
#pragma once

#include <functional>

#include "core/tab.h"

namespace kv {

void presentPageDialog(const PageDialog& request, std::function<void(PageDialogAnswer)> answer);

}  // namespace kv
