/*
 * Breaks characters into decomposed, case-folded pieces with GLib, and tells with Unicode
 * properties from ICU which ones draw nothing. The text form of drawnPieces runs the one-character
 * form over each code point in turn; it does not leave out characters that draw nothing.
 */
#include "base/drawn_characters.h"

#include <glib.h>
#include <unicode/uchar.h>

#include "base/text.h"

namespace kv::WrittenForms {
namespace {

// The mask catches the last two code points of each plane, such as U+1FFFE and U+1FFFF.
bool isNoncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Pieces beyond the array's 36 places are dropped.
void append(Pieces& out, char32_t c) {
    if (out.size < Pieces::most) out.c[out.size++] = c;
}

// c decomposed into out, each piece folded.
void decomposeFolded(Pieces& out, char32_t c, bool again) {
    if (c < 0xC0) return append(out, folded(c));  // nothing below decomposes
    gunichar pieces[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
    const gsize n = g_unichar_fully_decompose(gunichar(c), FALSE, pieces, G_UNICHAR_MAX_DECOMPOSITION_LENGTH);
    for (gsize i = 0; i < n; ++i) {
        const char32_t f = folded(pieces[i]);
        // The nested call passes false, which ends the recursion after one level.
        if (again && f != pieces[i]) decomposeFolded(out, f, false);
        else append(out, f);
    }
}

}  // namespace

bool drawsNothing(char32_t c) {
    if (c < 0x20) return !(c >= '\t' && c <= '\r');  // blanks and line breaks draw
    if (c < 0x7F) return false;
    if (c <= 0x9F) return true;
    return isNoncharacter(c) || u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

char32_t folded(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    // Upper case comes first because lower-casing alone would leave "ς" apart from "σ"; both pass
    // through "Σ".
    return char32_t(g_unichar_tolower(g_unichar_toupper(gunichar(c))));
}

Pieces drawnPieces(char32_t c) {
    Pieces out;
    decomposeFolded(out, c, true);
    return out;
}

std::vector<char32_t> drawnPieces(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const Pieces p = drawnPieces(nextCodePoint(text, pos));
        out.insert(out.end(), p.c.begin(), p.c.begin() + std::ptrdiff_t(p.size));
    }
    return out;
}

}  // namespace kv::WrittenForms
