/*
 * Reads a place of the text layer by layer: level 0 decodes one code point, and each higher level
 * takes over the readings of the level below and adds what an escape started by one of them stands
 * for. at() is the way in and the cache; on a miss it calls decode(), whose helpers call at()
 * again one level lower, so the pieces of an escape may be escaped themselves. The helpers branch
 * over the readings of the next piece and hand complete results to Add.
 */
#include "core/escape_reader.h"

#include <glib.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/text.h"

namespace kv::WrittenForms {
namespace {

constexpr int longestName = 10;    // of an HTML character reference
// Ten hex digits stay below 2^40, so the 64-bit value in number() cannot overflow.
constexpr int longestNumber = 10;  // digits of a numeric reference
// at() picks a slot with pos & mask_, which needs a power of two.
static_assert(std::has_single_bit(EscapeReader::longestWindow) &&
              EscapeReader::longestWindow > 2 * EscapeReader::longestReading);

int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

// Takes 64 bits because number() can pass values far above the range. Surrogates are refused, as
// they stand for a character only in pairs.
bool isCharacter(std::uint64_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }
bool isHigh(std::uint32_t v) { return v >= 0xD800 && v <= 0xDBFF; }
bool isLow(std::uint32_t v) { return v >= 0xDC00 && v <= 0xDFFF; }
// Expects a checked high and low surrogate: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600.
char32_t pair(std::uint32_t high, std::uint32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }
// The range check comes first, as the cast alone would turn U+0141 into 'A'.
bool isAsciiAlnum(char32_t c) { return c < 0x80 && g_ascii_isalnum(char(c)); }
bool isU(char32_t c) { return c == 'u' || c == 'U'; }

// The HTML 4 character references by name, and &apos;. A name in capitals
// is also read as the lower-case one (a page in capitals writes &UUML;).
class References {
public:
    References() {
        for (unsigned value = 0; value < 0x3000; ++value)
            if (const htmlEntityDesc* e = htmlEntityValueLookup(value)) add(e->name, e->value);
        add("apos", '\'');
    }
    std::optional<char32_t> find(std::string_view name) const {
        // Exact spelling first: "Uuml" gives Ü, while "UUML" is found only through its lower-case
        // form and gives ü.
        if (auto it = exact_.find(name); it != exact_.end()) return it->second;
        std::string lower(name);
        for (char& c : lower) c = g_ascii_tolower(c);
        if (auto it = lower_.find(lower); it != lower_.end()) return it->second;
        return std::nullopt;
    }

private:
    void add(std::string_view name, char32_t c) {
        exact_.emplace(std::string(name), c);
        std::string lower(name);
        for (char& ch : lower) ch = g_ascii_tolower(ch);
        // The lower-case name's own character wins (&uuml;, not &Uuml;).
        if (lower == name) lower_[lower] = c;
        else lower_.emplace(lower, c);
    }
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, char32_t, Hash, std::equal_to<>> exact_, lower_;
};

const References& references() {
    static const auto* table = new References();
    return *table;
}

}  // namespace

// The same character with another end is a separate reading. The call takes a value and an end
// like the Done of hex(), so an Add can be passed there directly.
struct EscapeReader::Add {
    std::vector<Unit>& out;
    void operator()(std::uint64_t c, std::size_t end) const {
        if (!isCharacter(c)) return;
        for (const Unit& u : out)
            if (u.c == c && u.end == end) return;
        out.push_back({char32_t(c), end});
    }
};

// Keeps only a view, so the text must outlive the reader. A text of 5 bytes gets bit_ceil(6) = 8
// places per level, a long one 512 that are used in turn.
EscapeReader::EscapeReader(std::string_view text)
    : text_(text), mask_(std::min(longestWindow, std::bit_ceil(text.size() + 1)) - 1) {
    references();
    for (auto& level : places_) level.resize(window());
}

const std::vector<Unit>& EscapeReader::at(int level, std::size_t pos) {
    Place& place = places_[level][pos & mask_];
    // Positions one window apart share a slot; another pos there means its list is stale and is
    // decoded anew.
    if (place.pos != pos) {
        place.pos = pos;
        place.units.clear();
        decode(level, pos, place.units);
    }
    return place.units;
}

void EscapeReader::decode(int level, std::size_t pos, std::vector<Unit>& out) {
    if (pos >= text_.size()) return;
    if (level == 0) {
        std::size_t end = pos;
        const char32_t c = nextCodePoint(text_, end);
        out.push_back({c, end});
        return;
    }
    const int below = level - 1;
    // Only places after pos are read below: this list stays as it is.
    const std::vector<Unit>& first = at(below, pos);
    out.insert(out.end(), first.begin(), first.end());
    Add add{out};
    // For "%2541" at level 2, level 1 gives "%" ending at 1 and, from "%25", "%" ending at 3; the
    // second one then reads "41" and adds "A" ending at 5.
    for (const Unit& u : first) {
        switch (u.c) {
            case '+': add(' ', u.end); break;
            case '%': percent(below, u.end, add); break;
            case '\\': backslash(below, u.end, add); break;
            case '&': reference(below, u.end, add); break;
            default: break;
        }
    }
}

// count hex digits, their value.
template <class Done>
void EscapeReader::hex(int level, std::size_t pos, int count, std::uint32_t value, Done& done) {
    if (count == 0) return done(value, pos);
    // A branch without a hex digit just ends, and done is not called; with several digit readings
    // done can run more than once.
    for (const Unit& u : at(level, pos))
        if (const int d = hexValue(u.c); d >= 0) hex(level, u.end, count - 1, value * 16 + std::uint32_t(d), done);
}

// After "%": two hex digits (a byte, and with the bytes that follow a UTF-8
// sequence), or "u" and four (escape()).
void EscapeReader::percent(int level, std::size_t pos, Add& add) {
    auto byte = [&](std::uint32_t b, std::size_t end) {
        add(b, end);  // ASCII, or escape()'s Latin-1
        // C0, C1 and bytes from F5 up start no UTF-8 sequence. The mask 0x3F >> more keeps the
        // lead byte's payload: "%C3%BC" starts with 3, and the tail makes (3 << 6) | 0x3C =
        // U+00FC.
        const int more = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
        if (more) utf8Tail(level, end, more, b & (0x3F >> more), add);
    };
    hex(level, pos, 2, 0, byte);
    for (const Unit& u : at(level, pos)) {
        if (!isU(u.c)) continue;
        auto unit = [&](std::uint32_t v, std::size_t after) { utf16Unit(level, after, v, '%', add); };
        hex(level, u.end, 4, 0, unit);
    }
}

// A UTF-16 unit read from four hex digits: a high surrogate stands only with
// the low one that follows it, written with the same introducer ("%u", "\\u").
void EscapeReader::utf16Unit(int level, std::size_t after, std::uint32_t v, char32_t introducer, Add& add) {
    // A lone low surrogate goes this way too and is dropped by Add.
    if (!isHigh(v)) return add(v, after);
    for (const Unit& p : at(level, after)) {
        if (p.c != introducer) continue;
        for (const Unit& q : at(level, p.end)) {
            if (!isU(q.c)) continue;
            auto low = [&](std::uint32_t l, std::size_t last) {
                if (isLow(l)) add(pair(v, l), last);
            };
            hex(level, q.end, 4, 0, low);
        }
    }
}

void EscapeReader::utf8Tail(int level, std::size_t pos, int more, std::uint32_t value, Add& add) {
    if (more == 0) return add(value, pos);
    for (const Unit& p : at(level, pos)) {
        if (p.c != '%') continue;
        auto next = [&](std::uint32_t b, std::size_t end) {
            // Only continuation bytes, 80 to BF, go on. F4 90 80 80 sums to 0x110000, which Add
            // refuses.
            if ((b & 0xC0) == 0x80) utf8Tail(level, end, more - 1, (value << 6) | (b & 0x3F), add);
        };
        hex(level, p.end, 2, 0, next);
    }
}

// After "\": a JSON or script string escape; a text in capitals writes its
// letters in capitals too.
void EscapeReader::backslash(int level, std::size_t pos, Add& add) {
    for (const Unit& u : at(level, pos)) {
        switch (u.c) {
            case '"': case '\\': case '/': case '\'': add(u.c, u.end); break;
            case 'n': case 'N': add('\n', u.end); break;
            case 'r': case 'R': add('\r', u.end); break;
            case 't': case 'T': add('\t', u.end); break;
            case 'b': case 'B': add('\b', u.end); break;
            case 'f': case 'F': add('\f', u.end); break;
            case 'x': case 'X': hex(level, u.end, 2, 0, add); break;
            case 'u': case 'U': {
                auto unit = [&](std::uint32_t v, std::size_t after) { utf16Unit(level, after, v, '\\', add); };
                hex(level, u.end, 4, 0, unit);
                break;
            }
            // Another character adds nothing; the backslash itself is already in the list from the
            // level below.
            default: break;
        }
    }
}

// After "&": a named or numeric character reference up to its ";".
void EscapeReader::reference(int level, std::size_t pos, Add& add) {
    for (const Unit& u : at(level, pos)) {
        if (u.c == '#') {
            for (const Unit& x : at(level, u.end))
                if (x.c == 'x' || x.c == 'X') number(level, x.end, 16, 0, 0, add);
            number(level, u.end, 10, 0, 0, add);
        } else if (isAsciiAlnum(u.c)) {
            // The branches share this buffer: each writes at its own length and looks up only what
            // stands before it, so leftovers of another branch do not matter.
            char sofar[longestName];
            sofar[0] = char(u.c);
            name(level, u.end, sofar, 1, add);
        }
    }
}

void EscapeReader::number(int level, std::size_t pos, int base, std::uint64_t value, int digits, Add& add) {
    for (const Unit& u : at(level, pos)) {
        const int d = base == 16 ? hexValue(u.c) : (u.c >= '0' && u.c <= '9' ? int(u.c - '0') : -1);
        if (d >= 0 && digits < longestNumber) number(level, u.end, base, value * base + d, digits + 1, add);
        // "&#x41;" arrives here with 4 * 16 + 1 = 65; "&#;" has no digit and adds nothing.
        if (u.c == ';' && digits > 0) add(value, u.end);
    }
}

void EscapeReader::name(int level, std::size_t pos, char* sofar, int length, Add& add) {
    for (const Unit& u : at(level, pos)) {
        if (u.c == ';') {
            // The lookup waits for the ";", so "&amp" without it adds nothing.
            if (auto c = references().find(std::string_view(sofar, std::size_t(length)))) add(*c, u.end);
        } else if (isAsciiAlnum(u.c) && length < longestName) {
            sofar[length] = char(u.c);
            name(level, u.end, sofar, length + 1, add);
        }
    }
}

}  // namespace kv::WrittenForms
