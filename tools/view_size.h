// The size of a web view in its own points, as far as it is known.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>

namespace kv::Tools {

struct ViewSize {
    double width = 0, height = 0;
};

// Nothing while the view is not realized or has not been given its size yet:
// no scale may be computed from such a view.
std::optional<ViewSize> viewSize(WebKitWebView* view);

}  // namespace kv::Tools
