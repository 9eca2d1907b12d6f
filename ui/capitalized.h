// Model names as the window shows them: "opus" reads "Opus".
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The first letter of every space-separated word in upper case, every other
// letter in lower case.
std::string capitalizedWords(std::string_view text);

}  // namespace kv
