// The rules of the sheets' views, on top of the window's style sheet.
#pragma once

#include <string>

namespace kv::SheetStyle {

std::string rules();
// Installs the window's style sheet and these rules for the screen; once.
void install();

}  // namespace kv::SheetStyle
