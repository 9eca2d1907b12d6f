// Text helpers on UTF-8 strings: user-perceived characters (grapheme
// clusters), the two white-space sets, ISO 8601 times.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Number of user-perceived characters.
std::size_t graphemeCount(std::string_view utf8);
// The user-perceived characters in order.
std::vector<std::string> graphemes(std::string_view utf8);
// The first n user-perceived characters (all of the text when it is shorter).
std::string graphemePrefix(std::string_view utf8, std::size_t n);
// The last n user-perceived characters.
std::string graphemeSuffix(std::string_view utf8, std::size_t n);
// The longest run of whole user-perceived characters from the start that
// takes at most maxBytes bytes.
std::string graphemePrefixWithinBytes(std::string_view utf8, std::size_t maxBytes);

// Blanks: the Unicode space separators (category Zs) and the tab.
bool isBlank(char32_t c);
// The line breaks U+000A–U+000D, U+0085, U+2028 and U+2029.
bool isNewline(char32_t c);
// Blanks plus the line breaks.
bool isBlankOrNewline(char32_t c);
// The text with each line break written as a blank, so that it stays on
// the line it is put into; all else unchanged, invalid bytes too.
std::string onOneLine(std::string_view utf8);

std::string trimBlanks(std::string_view utf8);
std::string trimBlanksAndNewlines(std::string_view utf8);
// Splits at runs of blanks and newlines; no empty pieces.
std::vector<std::string> splitWords(std::string_view utf8);
// Splits at a separator; keeps empty pieces.
std::vector<std::string> splitKeepingEmpty(std::string_view text, char separator);

// Unicode lower case.
std::string lowercased(std::string_view utf8);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string validUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// "2026-12-15T09:30:05Z": UTC with whole seconds.
std::string iso8601(std::chrono::system_clock::time_point t);

// Decodes one code point at pos and advances pos; U+FFFD for a bad byte.
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos);
void appendUtf8(std::string& out, char32_t c);
// The length a page's scripts give the text: UTF-16 units.
std::size_t utf16Units(std::string_view utf8);
// The byte where the first units UTF-16 units of the text end (a page's
// scripts count in them); a character that would reach over them is left out.
std::size_t utf16UnitsEnd(std::string_view utf8, std::size_t units);

}  // namespace kv
