/*
 * Works on UTF-8 at three levels: bytes, code points and grapheme clusters. nextCodePoint is the
 * base of trimming, word splitting, validation and UTF-16 counting; it moves forward on any input,
 * so loops over it end even on broken text. Cluster functions use ICU break iterators, one per
 * thread and helper, and fall back to code points when ICU fails. Results are new strings, cut at
 * byte offsets of the input where possible, so that kept bytes stay as they were.
 */
#include "base/text.h"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <cstring>
#include <functional>
#include <ctime>
#include <memory>

namespace kv {
namespace {

// Offsets (in bytes) of the grapheme boundaries of the text, 0 and size included.
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8) {
    std::vector<std::size_t> out;
    UErrorCode status = U_ZERO_ERROR;
    // Created once per thread, because building a break iterator is costly. The root locale keeps
    // the boundaries independent of the user's settings.
    thread_local std::unique_ptr<icu::BreakIterator> iter(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* ut = utext_openUTF8(nullptr, utf8.data(), int64_t(utf8.size()), &status);
    // A failed creation also leaves status failed on that first call, and ICU then opens no text,
    // hence the null test before closing.
    if (!iter || U_FAILURE(status)) {
        if (ut) utext_close(ut);
        // Fallback: code points.
        for (std::size_t p = 0; p < utf8.size();) {
            out.push_back(p);
            nextCodePoint(utf8, p);
        }
        out.push_back(utf8.size());
        return out;
    }
    iter->setText(ut, status);
    for (int32_t b = iter->first(); b != icu::BreakIterator::DONE; b = iter->next())
        out.push_back(std::size_t(b));
    utext_close(ut);
    // Callers take the last entry as the end of the text. Empty text gives the single boundary 0,
    // so the number of clusters is always one less than the number of entries.
    if (out.empty() || out.back() != utf8.size()) out.push_back(utf8.size());
    return out;
}

// Runs walk with the character break iterator set to the text; false when ICU
// could not provide one.
bool withGraphemeIterator(std::string_view utf8, const std::function<void(icu::BreakIterator&)>& walk) {
    // The iterator is shared by all calls on the thread, so walk must not call this function
    // again: the inner call would set another text. The text is closed on return, so walk must
    // take out offsets and not keep the iterator.
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> iter(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iter) return false;
    status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, utf8.data(), int64_t(utf8.size()), &status);
    if (U_FAILURE(status)) {
        if (ut) utext_close(ut);
        return false;
    }
    iter->setText(ut, status);
    if (U_SUCCESS(status)) walk(*iter);
    utext_close(ut);
    return U_SUCCESS(status);
}

}  // namespace

// Needs pos < s.size(), since the first byte is read without a test. Continuation bytes are
// checked against the end, so a sequence cut off there counts as bad.
char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    auto cont = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
    if (c < 0x80) {
        ++pos;
        return c;
    }
    // Lead bytes C0 and C1 could only encode ASCII in an overlong form, so the range starts at C2.
    // Example: C3 A9 gives (3 << 6) | 0x29 = U+00E9.
    if (c >= 0xC2 && c <= 0xDF && cont(pos + 1)) {
        char32_t cp = ((c & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
        pos += 2;
        return cp;
    }
    if (c >= 0xE0 && c <= 0xEF && cont(pos + 1) && cont(pos + 2)) {
        char32_t cp = ((c & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
        // Refuses overlong forms such as E0 80 80, and the surrogates, which are not characters in
        // UTF-8.
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
            pos += 3;
            return cp;
        }
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(pos + 1) && cont(pos + 2) && cont(pos + 3)) {
        char32_t cp = ((c & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12) |
                      ((byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            pos += 4;
            return cp;
        }
    }
    // Only one byte is skipped, so that a valid character right after a bad lead byte is still
    // found. The cut-off sequence E2 82 therefore yields U+FFFD twice.
    ++pos;
    return 0xFFFD;
}

// Does not check c, so callers pass a valid code point. Example: U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::size_t graphemeCount(std::string_view utf8) {
    if (utf8.empty()) return 0;
    return graphemeBoundaries(utf8).size() - 1;
}

std::vector<std::string> graphemes(std::string_view utf8) {
    std::vector<std::string> out;
    if (utf8.empty()) return out;
    const auto b = graphemeBoundaries(utf8);
    // Each neighbouring pair of boundaries encloses one cluster: 0, 1, 4 gives bytes 0 to 0 and 1
    // to 3.
    for (std::size_t i = 0; i + 1 < b.size(); ++i) out.emplace_back(utf8.substr(b[i], b[i + 1] - b[i]));
    return out;
}

std::string graphemePrefix(std::string_view utf8, std::size_t n) {
    if (utf8.size() <= n) {
        // Short byte strings cannot hold more than n characters.
        return std::string(utf8);
    }
    // Only the first n boundaries are looked for, so a long text costs no more than its start.
    std::size_t end = utf8.size();
    bool walked = withGraphemeIterator(utf8, [&](icu::BreakIterator& iter) {
        iter.first();
        for (std::size_t i = 0; i < n; ++i)
            if (iter.next() == icu::BreakIterator::DONE) return;
        // Reached only after n full steps; when the text runs out earlier, end keeps the full
        // size. With n = 0 the iterator is still at 0 and the result is empty.
        end = std::size_t(iter.current());
    });
    if (!walked) {
        auto b = graphemeBoundaries(utf8);
        if (b.size() - 1 > n) end = b[n];
    }
    return std::string(utf8.substr(0, end));
}

std::string graphemePrefixWithinBytes(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) return std::string(utf8);
    std::size_t end = 0;
    // Boundaries ascend, so the last one that fits wins. If the first cluster alone exceeds
    // maxBytes, end stays 0 and the result is empty.
    for (std::size_t boundary : graphemeBoundaries(utf8))
        if (boundary <= maxBytes) end = boundary;
    return std::string(utf8.substr(0, end));
}

std::string graphemeSuffix(std::string_view utf8, std::size_t n) {
    if (utf8.size() <= n) return std::string(utf8);
    // Walks back from the end: only the last n characters are looked at.
    std::size_t start = 0;
    bool walked = withGraphemeIterator(utf8, [&](icu::BreakIterator& iter) {
        iter.last();
        for (std::size_t i = 0; i < n; ++i)
            if (iter.previous() == icu::BreakIterator::DONE) return;
        // When fewer than n clusters exist, start stays 0 and the whole text is returned; n = 0
        // leaves the iterator at the end, which gives an empty string.
        start = std::size_t(iter.current());
    });
    if (!walked) {
        auto b = graphemeBoundaries(utf8);
        std::size_t count = b.size() - 1;
        if (count > n) start = b[count - n];
    }
    return std::string(utf8.substr(start));
}

// The tab is a control character in Unicode, so the category test alone would miss it. The
// no-break space U+00A0 does count as blank.
bool isBlank(char32_t c) { return c == '\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR; }

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isBlankOrNewline(char32_t c) { return isBlank(c) || isNewline(c); }

std::string onOneLine(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Reading past the end gives 0, which matches no pattern, so a sequence cut off at the end is
    // copied as it is.
    const auto at = [&](std::size_t i) { return i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0u; };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned b = at(i);
        // Each byte is replaced by itself, so CR LF becomes two blanks.
        if (b >= 0x0A && b <= 0x0D) {
            out += ' ';
        } else if (b == 0xC2 && at(i + 1) == 0x85) {  // U+0085
            out += ' ';
            i += 1;
        } else if (b == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9)) {  // U+2028, U+2029
            out += ' ';
            i += 2;
        } else {
            out += char(b);
        }
    }
    return out;
}

namespace {
// pred tells which characters to strip. Bad bytes decode to U+FFFD, which neither predicate in use
// accepts, so they are kept. Example: " a b " gives start 1 and end 4, hence "a b".
template <class Pred>
std::string trimWith(std::string_view s, Pred pred) {
    std::size_t start = 0, end = s.size();
    for (std::size_t p = 0; p < s.size();) {
        std::size_t before = p;
        if (!pred(nextCodePoint(s, p))) {
            start = before;
            break;
        }
        // If every character is stripped, start ends up at the size, and the test below returns an
        // empty string.
        start = p;
    }
    if (start >= s.size()) return {};
    // Scan forward, remembering the end of the last character that is kept.
    for (std::size_t p = start; p < s.size();) {
        char32_t c = nextCodePoint(s, p);
        if (!pred(c)) end = p;
    }
    return std::string(s.substr(start, end - start));
}
}  // namespace

std::string trimBlanks(std::string_view s) { return trimWith(s, isBlank); }
std::string trimBlanksAndNewlines(std::string_view s) { return trimWith(s, isBlankOrNewline); }

std::vector<std::string> splitWords(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t p = 0; p < s.size();) {
        std::size_t before = p;
        char32_t c = nextCodePoint(s, p);
        if (isBlankOrNewline(c)) {
            if (!cur.empty()) out.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next word.
            cur.clear();
        } else {
            // Copies the source bytes rather than encoding c again, which would turn bad bytes
            // into U+FFFD.
            cur.append(s.substr(before, p - before));
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// n separators give n + 1 pieces: "a,,b" gives "a", "" and "b", and empty text gives one empty
// piece.
std::vector<std::string> splitKeepingEmpty(std::string_view text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto i = text.find(sep, start);
        if (i == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
}

std::string lowercased(std::string_view utf8) {
    // GLib expects valid UTF-8, hence the repair first. The length is measured anew because lower
    // case can differ in size: the Kelvin sign takes three bytes, its "k" one.
    std::string valid = validUtf8(utf8);
    gsize len = 0;
    gchar* low = g_utf8_strdown(valid.data(), gssize(valid.size()));
    len = strlen(low);
    std::string out(low, len);
    g_free(low);
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t p = 0; p < bytes.size();) {
        std::size_t before = p;
        // U+FFFD may also stand in the text itself. It then takes three bytes, EF BF BD, whereas a
        // bad byte advances by one; that difference tells them apart.
        if (nextCodePoint(bytes, p) == 0xFFFD && !(p - before == 3 && bytes.substr(before, 3) == "\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

std::string validUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // A bad byte grows from one to three, so the 8 spare bytes cover four of them; beyond that the
    // string may reallocate.
    out.reserve(bytes.size() + 8);
    for (std::size_t p = 0; p < bytes.size();) appendUtf8(out, nextCodePoint(bytes, p));
    return out;
}

std::string iso8601(std::chrono::system_clock::time_point t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    // The UTC conversion is what makes the literal Z in the format true; the _r form writes to tm
    // and not to a shared buffer.
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::size_t utf16Units(std::string_view utf8) {
    std::size_t units = 0;
    // Code points above U+FFFF need a surrogate pair in UTF-16, so they count as two units; a bad
    // byte counts as one.
    for (std::size_t pos = 0; pos < utf8.size();) units += nextCodePoint(utf8, pos) > 0xFFFF ? 2 : 1;
    return units;
}

std::size_t utf16UnitsEnd(std::string_view utf8, std::size_t units) {
    std::size_t pos = 0, counted = 0;
    while (pos < utf8.size()) {
        std::size_t next = pos;
        counted += nextCodePoint(utf8, next) > 0xFFFF ? 2 : 1;
        // pos moves only once the character is known to fit. For "a" followed by an emoji, 2 units
        // give byte 1, as the emoji would bring the count to 3; with 3 units the result is byte 5.
        if (counted > units) break;
        pos = next;
    }
    return pos;
}

}  // namespace kv
