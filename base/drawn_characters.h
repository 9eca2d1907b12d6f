// Characters as they draw, so that texts that look the same compare the
// same: characters that draw as nothing, and each other one as the letters
// and marks it is made of (its canonical decomposition: "ü" as "u" and
// U+0308), in one case for all its cases.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace kv::WrittenForms {

// Unicode's default-ignorable code points (the zero-width space, the soft
// hyphen, the byte order mark, the bidi controls, variation selectors …),
// the control characters other than blanks, and the noncharacters.
bool drawsNothing(char32_t c);

// One form of a character for all its cases: "ς", "σ" and "Σ" alike.
char32_t folded(char32_t c);

// A character fully decomposed, each piece folded (and decomposed again
// where folding makes a composed one).
struct Pieces {
    static constexpr std::size_t most = 36;
    std::array<char32_t, most> c;  // the first size of them
    std::size_t size = 0;
};
Pieces drawnPieces(char32_t c);

// The pieces of a whole text, in order.
std::vector<char32_t> drawnPieces(std::string_view text);

}  // namespace kv::WrittenForms
