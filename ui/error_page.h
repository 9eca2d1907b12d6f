// The page a tab shows in place of one that could not be loaded: the address
// asked for and what went wrong, in German, in the window's colours.
#pragma once

#include <string>

#include "core/load_failure.h"

namespace kv::ErrorPage {

struct Text {
    std::string heading;   // also the page's title
    std::string sentence;  // what went wrong
};
Text text(const LoadFailure& failure);

// The address as the page shows it, readable as it was typed: escapes that
// stand for text are decoded, those of characters with a meaning in an
// address (such as / ? # & = + and % itself) and of characters a person
// cannot see stay.
std::string shownAddress(const std::string& url);

// The whole page for the address; the address is shown decoded and escaped.
std::string html(const std::string& url, const LoadFailure& failure);

}  // namespace kv::ErrorPage
