// A page decides how long its address and its title are: a view shows at
// most a bounded start of such a text, so that no length costs the window
// more than the bound. The whole text stays where it is kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// What a view shows of a text at most: this many characters as the user
// sees them, in no more than four bytes each on average (a character made
// of endless combining marks is cut between two of them).
constexpr std::size_t viewCharacters = 4096;

// The text as a view shows it: the text itself within the bound, else its
// start within the bound followed by "…". Takes time in proportion to the
// bound, not to the text.
std::string cutForView(std::string_view utf8);

}  // namespace kv
