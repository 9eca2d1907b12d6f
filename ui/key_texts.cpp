/*
 * Scans the text from left to right and swaps each known glyph for its word, so "⌘⇧R" becomes
 * "Strg+Umschalt+R".
 */
#include "ui/key_texts.h"

namespace kv::KeyTexts {

std::string desktopKeys(std::string_view glyphs) {
    static constexpr std::pair<std::string_view, std::string_view> words[] = {
        {"⌘", "Strg+"}, {"⌥", "Alt+"}, {"⇧", "Umschalt+"}};
    std::string out;
    for (std::size_t i = 0; i < glyphs.size();) {
        bool replaced = false;
        for (auto [glyph, word] : words)
            if (glyphs.substr(i, glyph.size()) == glyph) {
                out += word;
                i += glyph.size();
                replaced = true;
                break;
            }
        // Copies a single byte; other multi-byte characters still arrive whole, one byte after
        // another.
        if (!replaced) out += glyphs[i++];
    }
    return out;
}

}  // namespace kv::KeyTexts
