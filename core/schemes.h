// Which addresses the web view opens itself, and which go to the desktop.
#pragma once

#include <string_view>

namespace kv::Schemes {

// The schemes a navigation may use inside the web view (compared in lower
// case): http, https, about, file, data, blob, javascript. Every other one
// is handed to the desktop.
bool opensInView(std::string_view scheme);
// Whether the desktop has an application for addresses of the scheme
// (mail, telephone, other applications' schemes).
bool desktopOpens(std::string_view scheme);

}  // namespace kv::Schemes
