// Fetching a site icon outside the web view.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/tab.h"

namespace kv {

struct FaviconFetch {
    static constexpr std::size_t maxBytes = 1 << 20;
    static constexpr unsigned timeoutSeconds = 15;
    static constexpr int maxSide = 1024;

    // Fetches an http or https address without cookies or disk cache, reading
    // at most maxBytes within timeoutSeconds, and decodes it as an image no
    // larger than maxSide on either side (a larger drawing is drawn smaller,
    // a larger picture fails).
    // done runs on the main thread, with an empty icon on any failure; any
    // other scheme fails at once, so a page cannot make the program read a file.
    static void start(const std::string& url, std::function<void(Favicon)> done);
};

}  // namespace kv
