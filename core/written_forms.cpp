#include "core/written_forms.h"

#include <glib.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/text.h"

namespace kv::WrittenForms {
namespace {

// One character as a written unit gives it, and where the unit ends.
struct Unit {
    char32_t c;
    std::size_t end;
};
using Units = std::vector<Unit>;

constexpr int layers = 2;
constexpr int longestName = 10;    // of an HTML character reference
constexpr int longestNumber = 10;  // digits of a numeric reference
constexpr std::size_t longestUnit = 24;  // bytes, for reading a unit backwards

int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

bool isCharacter(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }
bool isHigh(std::uint32_t v) { return v >= 0xD800 && v <= 0xDBFF; }
bool isLow(std::uint32_t v) { return v >= 0xDC00 && v <= 0xDFFF; }
char32_t pair(std::uint32_t high, std::uint32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }
bool isAlnum(char32_t c) { return g_unichar_isalnum(gunichar(c)); }

std::optional<char32_t> namedReference(const std::string& name) {
    if (name == "apos") return U'\'';
    static const std::unordered_map<std::string, char32_t> upper{{"QUOT", '"'}, {"AMP", '&'}, {"LT", '<'}, {"GT", '>'}};
    if (auto it = upper.find(name); it != upper.end()) return it->second;
    if (const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str())))
        return char32_t(entity->value);
    return std::nullopt;
}

// The characters written at a place of the text, read with up to a number of
// layers of escaping; several readings can stand side by side ("%41" is
// "%", or "A").
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Stays valid while more places are read.
    const Units& at(int level, std::size_t pos) {
        auto& cache = cache_[level];
        if (auto it = cache.find(pos); it != cache.end()) return store_[it->second];
        Units units = decode(level, pos);
        store_.push_back(std::move(units));
        cache.emplace(pos, store_.size() - 1);
        return store_.back();
    }

    bool startsCharacter(std::size_t pos) const { return (static_cast<unsigned char>(text_[pos]) & 0xC0) != 0x80; }

private:
    using Done = std::function<void(std::uint32_t value, std::size_t end)>;

    Units decode(int level, std::size_t pos) {
        Units out;
        if (pos >= text_.size()) return out;
        if (level == 0) {
            std::size_t end = pos;
            const char32_t c = nextCodePoint(text_, end);
            out.push_back({c, end});
            return out;
        }
        const int below = level - 1;
        out = at(below, pos);
        out.reserve(out.size() + 4);
        auto add = [&out](std::uint32_t c, std::size_t end) {
            if (isCharacter(c)) out.push_back({char32_t(c), end});
        };
        for (const Unit first : at(below, pos)) {
            if (first.c == '+') add(' ', first.end);
            if (first.c == '%') percent(below, first.end, add);
            if (first.c == '\\') backslash(below, first.end, add);
            if (first.c == '&') reference(below, first.end, add);
        }
        return out;
    }

    // Calls done with every character c read at pos that satisfies test.
    template <typename Test, typename Then>
    void each(int level, std::size_t pos, Test test, Then then) {
        for (const Unit u : at(level, pos))
            if (test(u.c)) then(u.c, u.end);
    }
    void expect(int level, std::size_t pos, char32_t wanted, const std::function<void(std::size_t)>& then) {
        each(level, pos, [wanted](char32_t c) { return c == wanted; }, [&](char32_t, std::size_t end) { then(end); });
    }

    // count hex digits, their value.
    void hex(int level, std::size_t pos, int count, std::uint32_t value, const Done& done) {
        if (count == 0) return done(value, pos);
        each(level, pos, [](char32_t c) { return hexValue(c) >= 0; },
             [&](char32_t c, std::size_t end) { hex(level, end, count - 1, value * 16 + hexValue(c), done); });
    }

    // After "%": two hex digits (a byte, and with the bytes that follow a
    // UTF-8 sequence), or "u" and four (escape()).
    void percent(int level, std::size_t pos, const Done& add) {
        hex(level, pos, 2, 0, [&](std::uint32_t byte, std::size_t end) {
            add(byte, end);  // ASCII, or escape()'s Latin-1
            int more = byte >= 0xC2 && byte <= 0xDF ? 1 : byte >= 0xE0 && byte <= 0xEF ? 2 : byte >= 0xF0 && byte <= 0xF4 ? 3 : 0;
            if (more) utf8Tail(level, end, more, byte & (0x3F >> more), add);
        });
        each(level, pos, [](char32_t c) { return c == 'u' || c == 'U'; }, [&](char32_t, std::size_t end) {
            hex(level, end, 4, 0, [&](std::uint32_t v, std::size_t after) {
                if (!isHigh(v)) return add(v, after);
                expect(level, after, '%', [&](std::size_t p) {
                    each(level, p, [](char32_t c) { return c == 'u' || c == 'U'; }, [&](char32_t, std::size_t q) {
                        hex(level, q, 4, 0, [&](std::uint32_t low, std::size_t last) {
                            if (isLow(low)) add(pair(v, low), last);
                        });
                    });
                });
            });
        });
    }
    void utf8Tail(int level, std::size_t pos, int more, std::uint32_t value, const Done& add) {
        if (more == 0) return add(value, pos);
        expect(level, pos, '%', [&](std::size_t p) {
            hex(level, p, 2, 0, [&](std::uint32_t byte, std::size_t end) {
                if ((byte & 0xC0) == 0x80) utf8Tail(level, end, more - 1, (value << 6) | (byte & 0x3F), add);
            });
        });
    }

    // After "\": a JSON or script string escape.
    void backslash(int level, std::size_t pos, const Done& add) {
        for (const Unit u : at(level, pos)) {
            switch (u.c) {
                case '"': case '\\': case '/': case '\'': add(u.c, u.end); break;
                case 'n': add('\n', u.end); break;
                case 'r': add('\r', u.end); break;
                case 't': add('\t', u.end); break;
                case 'b': add('\b', u.end); break;
                case 'f': add('\f', u.end); break;
                case 'x': hex(level, u.end, 2, 0, add); break;
                case 'u':
                    hex(level, u.end, 4, 0, [&](std::uint32_t v, std::size_t after) {
                        if (!isHigh(v)) return add(v, after);
                        expect(level, after, '\\', [&](std::size_t p) {
                            expect(level, p, 'u', [&](std::size_t q) {
                                hex(level, q, 4, 0, [&](std::uint32_t low, std::size_t last) {
                                    if (isLow(low)) add(pair(v, low), last);
                                });
                            });
                        });
                    });
                    break;
                default: break;
            }
        }
    }

    // After "&": a named or numeric character reference up to its ";".
    void reference(int level, std::size_t pos, const Done& add) {
        for (const Unit u : at(level, pos)) {
            if (u.c == '#') {
                for (const Unit x : at(level, u.end))
                    if (x.c == 'x' || x.c == 'X') number(level, x.end, 16, 0, 0, add);
                number(level, u.end, 10, 0, 0, add);
            } else if (u.c < 0x80 && g_ascii_isalnum(char(u.c))) {
                name(level, u.end, std::string(1, char(u.c)), add);
            }
        }
    }
    void number(int level, std::size_t pos, int base, std::uint32_t value, int digits, const Done& add) {
        for (const Unit u : at(level, pos)) {
            const int d = base == 16 ? hexValue(u.c) : (u.c >= '0' && u.c <= '9' ? int(u.c - '0') : -1);
            if (d >= 0 && digits < longestNumber) number(level, u.end, base, value * base + d, digits + 1, add);
            if (u.c == ';' && digits > 0) add(value, u.end);
        }
    }
    void name(int level, std::size_t pos, const std::string& sofar, const Done& add) {
        for (const Unit u : at(level, pos)) {
            if (u.c == ';') {
                if (auto c = namedReference(sofar)) add(*c, u.end);
            } else if (u.c < 0x80 && g_ascii_isalnum(char(u.c)) && sofar.size() < longestName) {
                name(level, u.end, sofar + char(u.c), add);
            }
        }
    }

    std::string_view text_;
    std::deque<Units> store_;
    std::unordered_map<std::size_t, std::size_t> cache_[layers + 1];
};

// The character written right before pos: the longest unit that ends there.
std::optional<char32_t> before(Reader& reader, std::size_t pos) {
    std::optional<char32_t> found;
    for (std::size_t k = 1; k <= std::min(pos, longestUnit); ++k) {
        const std::size_t start = pos - k;
        if (!reader.startsCharacter(start)) continue;
        for (const Unit u : reader.at(layers, start))
            if (u.end == pos) found = u.c;
    }
    return found;
}

// The character written at pos: the longest unit that starts there.
std::optional<char32_t> after(Reader& reader, std::size_t pos) {
    std::optional<Unit> longest;
    for (const Unit u : reader.at(layers, pos))
        if (!longest || u.end > longest->end) longest = u;
    return longest ? std::optional(longest->c) : std::nullopt;
}

}  // namespace

std::vector<Span> find(std::string_view text, std::string_view secret, bool whole) {
    std::vector<char32_t> wanted;
    for (std::size_t pos = 0; pos < secret.size();) wanted.push_back(nextCodePoint(secret, pos));
    std::vector<Span> spans;
    if (wanted.empty()) return spans;
    const bool alnumFirst = whole && isAlnum(wanted.front()), alnumLast = whole && isAlnum(wanted.back());
    const char firstByte = secret.front();

    Reader reader(text);
    for (std::size_t start = 0; start < text.size(); ++start) {
        const char b = text[start];
        if (b != firstByte && b != '%' && b != '\\' && b != '&' && !(b == '+' && wanted.front() == ' ')) continue;
        if (!reader.startsCharacter(start)) continue;
        std::vector<std::size_t> ends{start};
        for (const char32_t c : wanted) {
            std::vector<std::size_t> next;
            for (const std::size_t at : ends)
                for (const Unit u : reader.at(layers, at))
                    if (u.c == c) next.push_back(u.end);
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
            ends = std::move(next);
            if (ends.empty()) break;
        }
        if (ends.empty()) continue;
        if (alnumFirst) {
            if (auto c = before(reader, start); c && isAlnum(*c)) continue;
        }
        // The longest reading that stands whole.
        for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
            if (alnumLast) {
                if (auto c = after(reader, *it); c && isAlnum(*c)) continue;
            }
            spans.push_back({start, *it});
            start = *it - 1;
            break;
        }
    }
    return spans;
}

}  // namespace kv::WrittenForms
