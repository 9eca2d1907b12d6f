/*
 * Turns one line of Markdown into the markup GTK labels read. The parser first cuts the line into
 * pieces: finished markup for text, code and links, and open runs of emphasis delimiters. Only
 * when the whole line is cut are the runs paired, because what a run means depends on later ones.
 * Writing the pieces in order then gives the result, with unpaired delimiters as plain characters.
 * Text is escaped when it becomes a piece, so nothing from the line can act as a tag.
 */
#include "ui/markdown/inline_markup.h"

#include <glib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"

namespace kv::Markdown {
namespace {

bool isAsciiPunctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Beyond ASCII only the Unicode punctuation classes count, not symbols: "$" is punctuation here,
// "€" is not.
bool isPunctuation(char32_t c) {
    if (isAsciiPunctuation(c)) return true;
    switch (g_unichar_type(gunichar(c))) {
        case G_UNICODE_CONNECT_PUNCTUATION: case G_UNICODE_DASH_PUNCTUATION: case G_UNICODE_CLOSE_PUNCTUATION:
        case G_UNICODE_FINAL_PUNCTUATION: case G_UNICODE_INITIAL_PUNCTUATION: case G_UNICODE_OTHER_PUNCTUATION:
        case G_UNICODE_OPEN_PUNCTUATION: return true;
        default: return false;
    }
}

bool isWhite(char32_t c) { return c == 0 || isBlankOrNewline(c); }  // 0: the line's edge

// The code point before byte position pos, or 0 at the start.
char32_t before(std::string_view s, std::size_t pos) {
    // The 0 for the line's edge counts as white space in isWhite(), so a run at the very start can
    // open emphasis.
    if (pos == 0) return 0;
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    // Continuation bytes have the form 10xxxxxx; the loop has stepped back over them to the
    // character's first byte. This relies on valid UTF-8.
    return nextCodePoint(s, start);
}

char32_t at(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return 0;
    return nextCodePoint(s, pos);
}

// A piece of the line: markup ready to be written, or a run of emphasis
// delimiters still to be matched.
struct Piece {
    std::string markup;  // for text
    char delimiter = 0;  // '*', '_' or '~' for a run
    // count shrinks as delimiters are paired, while original keeps the run's full length for the
    // rule of three in matchEmphasis().
    int count = 0, original = 0;
    bool canOpen = false, canClose = false;
    std::string opens, closes;  // tags placed after / before the run's remaining characters
    // Cleared once the run can no longer serve as an opener; it may still close.
    bool active = true;
};

// Expects pos at the "&". The length covers "&" to ";" and means something only when a value is
// returned: "&#x41;" gives "A" and length 6.
std::optional<std::string> decodeEntity(std::string_view s, std::size_t pos, std::size_t& length) {
    auto semi = s.find(';', pos);
    if (semi == std::string_view::npos || semi - pos > 10) return std::nullopt;
    std::string_view name = s.substr(pos + 1, semi - pos - 1);
    length = semi - pos + 1;
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\u00A0"}};
    for (auto [n, v] : named)
        if (name == n) return std::string(v);
    if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string digits(name.substr(hex ? 2 : 1));
        if (digits.empty() || digits.size() > 7) return std::nullopt;
        char* end = nullptr;
        unsigned long value = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        // Rejects trailing characters that are not digits, zero, surrogates and values past the
        // end of Unicode; the caller then shows the "&" literally.
        if (*end || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        std::string out;
        appendUtf8(out, char32_t(value));
        return out;
    }
    return std::nullopt;
}

class InlineParser {
public:
    // Within a link's label inLink is true, so "[" and "<" stay text and no link is nested in
    // another.
    explicit InlineParser(std::string_view s, bool inLink = false) : s_(s), inLink_(inLink) {}

    std::string run() {
        std::string text;  // plain text gathered before it becomes a piece
        auto flush = [&] {
            if (text.empty()) return;
            Piece p;
            p.markup = escapeMarkup(text);
            pieces_.push_back(std::move(p));
            text.clear();
        };
        std::size_t i = 0;
        while (i < s_.size()) {
            const char c = s_[i];
            // The escaped character joins the plain text, so "\*" never becomes a delimiter.
            // Before anything but ASCII punctuation the backslash itself is shown.
            if (c == '\\' && i + 1 < s_.size() && isAsciiPunctuation(static_cast<unsigned char>(s_[i + 1]))) {
                text += s_[i + 1];
                i += 2;
            } else if (c == '`') {
                std::size_t n = runLength(i, '`');
                auto close = findBackticks(i + n, n);
                if (!close) {
                    // The run is skipped as a whole. In "``a`" a step of one character would let
                    // the second backtick pair with the last.
                    text.append(n, '`');
                    i += n;
                    continue;
                }
                flush();
                std::string code(s_.substr(i + n, *close - i - n));
                // Takes one space off each end, so that code can begin or end with a backtick: "``
                // `a` ``" shows "`a`". Code made only of spaces keeps them.
                if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
                    code.find_first_not_of(' ') != std::string::npos)
                    code = code.substr(1, code.size() - 2);
                Piece p;
                p.markup = "<tt>" + escapeMarkup(code) + "</tt>";
                pieces_.push_back(std::move(p));
                i = *close + n;
            } else if (c == '[' && !inLink_) {
                std::size_t end = 0;
                std::string url;
                auto label = link(i, end, url);
                if (!label) {
                    text += c;
                    ++i;
                    continue;
                }
                flush();
                Piece p;
                // The label gets a parser of its own, so emphasis works inside it but cannot pair
                // with a delimiter outside the link.
                p.markup = "<a href=\"" + escapeMarkup(url) + "\">" + InlineParser(*label, true).run() + "</a>";
                pieces_.push_back(std::move(p));
                i = end;
            } else if (c == '<' && !inLink_) {
                auto close = s_.find('>', i);
                // Without a ">" the empty view fails isAutolink(), so close is never used as a
                // position.
                std::string_view inside = close == std::string_view::npos ? "" : s_.substr(i + 1, close - i - 1);
                if (isAutolink(inside)) {
                    flush();
                    Piece p;
                    p.markup = "<a href=\"" + escapeMarkup(inside) + "\">" + escapeMarkup(inside) + "</a>";
                    pieces_.push_back(std::move(p));
                    i = close + 1;
                } else {
                    text += c;
                    ++i;
                }
            } else if (c == '&') {
                std::size_t length = 0;
                if (auto decoded = decodeEntity(s_, i, length)) {
                    // Added as text, so "&lt;" is escaped again on flushing and "&#42;" gives a
                    // star that starts no emphasis.
                    text += *decoded;
                    i += length;
                } else {
                    text += c;
                    ++i;
                }
            } else if (c == '*' || c == '_' || c == '~') {
                std::size_t n = runLength(i, c);
                if (c == '~' && n > 2) {
                    text.append(n, c);
                    i += n;
                    continue;
                }
                flush();
                pieces_.push_back(delimiterRun(i, n, c));
                i += n;
            } else {
                text += c;
                ++i;
            }
        }
        flush();
        matchEmphasis();
        std::string out;
        for (const auto& p : pieces_) {
            if (!p.delimiter) {
                out += p.markup;
                continue;
            }
            // Leftover characters stand outside the tags on both sides. In "***a*" the first run
            // keeps two stars, which gives "**<i>a</i>".
            out += p.closes;
            out.append(std::size_t(p.count), p.delimiter);
            out += p.opens;
        }
        return out;
    }

private:
    std::size_t runLength(std::size_t i, char c) const {
        std::size_t n = 0;
        while (i + n < s_.size() && s_[i + n] == c) ++n;
        return n;
    }

    // Finds the next run of exactly n backticks. Longer and shorter runs are passed over whole, as
    // they belong to the code.
    std::optional<std::size_t> findBackticks(std::size_t from, std::size_t n) const {
        for (std::size_t j = from; j < s_.size();) {
            if (s_[j] != '`') {
                ++j;
                continue;
            }
            std::size_t m = runLength(j, '`');
            if (m == n) return j;
            j += m;
        }
        return std::nullopt;
    }

    // "[label](destination "title")": the label; end and url are set.
    std::optional<std::string_view> link(std::size_t i, std::size_t& end, std::string& url) const {
        int depth = 0;
        std::size_t j = i;
        for (; j < s_.size(); ++j) {
            if (s_[j] == '\\') {
                ++j;
                continue;
            }
            if (s_[j] == '`') {  // brackets inside code spans do not count
                std::size_t n = runLength(j, '`');
                // One less than the position after the span, because the loop adds one.
                if (auto close = findBackticks(j + n, n)) j = *close + n - 1;
                else j += n - 1;
                continue;
            }
            if (s_[j] == '[') ++depth;
            if (s_[j] == ']' && --depth == 0) break;
        }
        // A backslash at the end of the line can leave j past the length, so the bounds come
        // before the look at "(".
        if (j >= s_.size() || j + 1 >= s_.size() || s_[j + 1] != '(') return std::nullopt;
        std::size_t k = j + 2;
        while (k < s_.size() && s_[k] == ' ') ++k;
        std::string dest;
        if (k < s_.size() && s_[k] == '<') {
            auto close = s_.find('>', k);
            if (close == std::string_view::npos) return std::nullopt;
            dest = s_.substr(k + 1, close - k - 1);
            k = close + 1;
        } else {
            int parens = 0;
            // Balanced parentheses belong to the destination: "(a_(b))" gives "a_(b)". Escaped
            // ones are copied without being counted.
            while (k < s_.size() && s_[k] != ' ' && !(s_[k] == ')' && parens == 0)) {
                if (s_[k] == '(') ++parens;
                if (s_[k] == ')') --parens;
                if (s_[k] == '\\' && k + 1 < s_.size() && isAsciiPunctuation(static_cast<unsigned char>(s_[k + 1]))) ++k;
                dest += s_[k++];
            }
        }
        while (k < s_.size() && s_[k] == ' ') ++k;
        if (k < s_.size() && (s_[k] == '"' || s_[k] == '\'')) {  // a title, not shown
            auto close = s_.find(s_[k], k + 1);
            if (close == std::string_view::npos) return std::nullopt;
            k = close + 1;
            while (k < s_.size() && s_[k] == ' ') ++k;
        }
        if (k >= s_.size() || s_[k] != ')') return std::nullopt;
        // Both outputs are set only here, so a failed attempt leaves the caller's values as they
        // were.
        end = k + 1;
        url = std::move(dest);
        return s_.substr(i + 1, j - i - 1);
    }

    static bool isAutolink(std::string_view inside) {
        auto colon = inside.find(':');
        // The scheme needs 2 to 32 characters: "mailto:x" passes with 6, "a:b" fails. It also
        // ensures that inside[0] exists below.
        if (colon == std::string_view::npos || colon < 2 || colon > 32) return false;
        for (std::size_t k = 0; k < colon; ++k)
            if (!g_ascii_isalnum(inside[k]) && inside[k] != '+' && inside[k] != '.' && inside[k] != '-') return false;
        for (char ch : inside)
            if (ch == ' ' || ch == '<' || static_cast<unsigned char>(ch) < 0x20) return false;
        return g_ascii_isalpha(inside[0]);
    }

    Piece delimiterRun(std::size_t i, std::size_t n, char c) const {
        const char32_t prev = before(s_, i), next = at(s_, i + n);
        // A run can open when it leans on the text after it and close when it leans on the text
        // before it. In "a * b" both neighbours are white, so the star does neither and stays
        // literal.
        const bool left = !isWhite(next) && (!isPunctuation(next) || isWhite(prev) || isPunctuation(prev));
        const bool right = !isWhite(prev) && (!isPunctuation(prev) || isWhite(next) || isPunctuation(next));
        Piece p;
        p.delimiter = c;
        p.count = p.original = int(n);
        if (c == '_') {
            // Underscores inside a word do nothing: in "snake_case" the run leans both ways and
            // has no punctuation beside it, so it neither opens nor closes.
            p.canOpen = left && (!right || isPunctuation(prev));
            p.canClose = right && (!left || isPunctuation(next));
        } else {
            p.canOpen = left;
            p.canClose = right;
        }
        return p;
    }

    void matchEmphasis() {
        for (std::size_t closer = 0; closer < pieces_.size(); ++closer) {
            auto& c = pieces_[closer];
            if (!c.delimiter || !c.canClose) continue;
            // One closer can serve several openers. In "**a *b***" the last run first closes the
            // italic, then the bold with its remaining two stars.
            while (c.count > 0) {
                std::optional<std::size_t> found;
                // Searches backwards, so the nearest fitting opener wins and the tags nest
                // properly.
                for (std::size_t k = closer; k-- > 0;) {
                    auto& o = pieces_[k];
                    if (!o.delimiter || !o.active || !o.canOpen || o.delimiter != c.delimiter || o.count == 0) continue;
                    if (c.delimiter == '~') {
                        // Tildes pair only with a run of the same length, and are used up
                        // completely.
                        if (o.count != c.count) continue;
                    } else if ((o.canClose || c.canOpen) && (o.original + c.original) % 3 == 0 &&
                               !(o.original % 3 == 0 && c.original % 3 == 0)) {
                        // The rule of three for runs that could both open and close: in "*a**b*"
                        // the middle run fits neither neighbour (1 + 2 = 3), so the outer stars
                        // pair and the result is "<i>a**b</i>".
                        continue;
                    }
                    found = k;
                    break;
                }
                if (!found) break;
                auto& o = pieces_[*found];
                std::string open, close;
                int use;
                if (c.delimiter == '~') {
                    use = c.count;
                    open = "<s>", close = "</s>";
                } else {
                    use = (o.count >= 2 && c.count >= 2) ? 2 : 1;
                    open = use == 2 ? "<b>" : "<i>";
                    close = use == 2 ? "</b>" : "</i>";
                }
                o.count -= use;
                c.count -= use;
                // Inner pairs are found first, so a later opening tag goes in front and a later
                // closing tag behind: "***a***" becomes "<i><b>a</b></i>".
                o.opens = open + o.opens;
                c.closes += close;
                // Delimiters between the two can no longer match.
                for (std::size_t k = *found + 1; k < closer; ++k) pieces_[k].active = false;
                if (o.count == 0) o.active = false;
            }
        }
    }

    // Only a view; the text must outlive the parser.
    std::string_view s_;
    bool inLink_;
    std::vector<Piece> pieces_;
};

}  // namespace

// Expects plain text, since markup passed in would be escaped a second time. Quotes are replaced
// too, because the result also stands inside href="…".
std::string escapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string inlineMarkup(std::string_view line) {
    // Needs a name of its own: the parser keeps a view into this copy until run() has returned.
    const std::string valid = validUtf8(line);
    return InlineParser(valid).run();
}

}  // namespace kv::Markdown
