#include "base/view_cut.h"

#include <algorithm>

#include "base/text.h"

namespace kv {

std::string cutForView(std::string_view utf8) {
    if (utf8.size() <= viewCharacters) return std::string(utf8);  // no more characters than bytes
    constexpr std::size_t maxBytes = 4 * viewCharacters;
    // Only the start is looked at; the bytes of one more code point tell
    // whether the last character ends within the bound.
    const std::string_view window = utf8.substr(0, std::min(utf8.size(), maxBytes + 4));
    std::size_t end = graphemePrefix(window, viewCharacters).size();
    if (end == utf8.size()) return std::string(utf8);
    end = std::min(end, graphemePrefixWithinBytes(window, maxBytes).size());
    if (end == 0) {
        end = maxBytes;
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    }
    return std::string(utf8.substr(0, end)) + "…";
}

}  // namespace kv
