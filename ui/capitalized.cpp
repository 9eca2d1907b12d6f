/*
 * Recases text one code point at a time, with a flag that a space sets and the next other
 * character clears.
 */
#include "ui/capitalized.h"

#include <glib.h>

#include "base/text.h"

namespace kv {

std::string capitalizedWords(std::string_view text) {
    std::string out;
    bool wordStart = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = nextCodePoint(text, pos);
        if (c == U' ') {
            out += ' ';
            wordStart = true;
            continue;
        }
        // Only U+0020 begins a word: "gpt-OSS" becomes "Gpt-oss". A leading digit uses up the
        // flag, so "4O" becomes "4o".
        gunichar mapped = wordStart ? g_unichar_totitle(c) : g_unichar_tolower(c);
        appendUtf8(out, mapped);
        wordStart = false;
    }
    return out;
}

}  // namespace kv
