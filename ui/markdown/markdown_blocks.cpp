/*
 * Sorts the lines of a Markdown text into blocks; an open code fence and a run of table lines are
 * the only state carried from one line to the next. feed() runs each complete line through
 * process() on the parser's own state, while tail() runs the last line and finish() on a copy, so
 * asking for the tail leaves the parser ready for more text. blocks() does both for a whole text,
 * and tableRows() cuts a table block into cells.
 */
#include "ui/markdown/markdown_blocks.h"

#include <unicode/uchar.h>

#include "base/text.h"
#include "base/url.h"

namespace kv::Markdown {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "12. Text": the number and the text, when the line is a numbered item.
std::optional<std::pair<std::string, std::string>> numbered(std::string_view t) {
    // "12. Text" has its dot at 2 and a blank at 3, so the number is bytes 0 to 1 and the text
    // starts at 4. The size test must come before t[dot + 1] is read. "3.5 kg" is no item, because
    // no blank follows the dot.
    auto dot = t.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= t.size() || t[dot + 1] != ' ') return std::nullopt;
    std::size_t pos = 0;
    while (pos < dot) {
        char32_t c = nextCodePoint(t, pos);
        // Digits of other scripts count too, which is why the number stays text and is not
        // converted.
        if (u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) == U_NT_NONE) return std::nullopt;
    }
    return std::pair{std::string(t.substr(0, dot)), std::string(t.substr(dot + 2))};
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

Block make(Block::Kind kind, std::string text) {
    Block b;
    b.kind = kind;
    b.text = std::move(text);
    return b;
}

}  // namespace

void BlockParser::flushTable(State& state, std::vector<Block>& out) {
    if (state.table.empty()) return;
    Block b;
    b.kind = Block::Kind::table;
    b.lines = std::move(state.table);
    // A moved-from vector has no guaranteed content, so it is cleared before the next table.
    state.table.clear();
    out.push_back(std::move(b));
}

void BlockParser::process(State& state, std::vector<Block>& out, std::string_view line) {
    const std::string t = trimBlanks(line);
    // Tested before the open code block, or no line could ever close one.
    if (startsWith(t, "```")) {
        if (state.code) {
            out.push_back(make(Block::Kind::code, joined(*state.code)));
            state.code.reset();
        } else {
            // A fence ends the table above it, so a table and a code block are never pending
            // together.
            flushTable(state, out);
            state.code.emplace();
        }
        return;
    }
    if (state.code) {
        // The untrimmed line goes in, which keeps the code's indentation.
        state.code->emplace_back(line);
        return;
    }
    if (startsWith(t, "|")) {
        state.table.push_back(t);
        return;
    }
    flushTable(state, out);
    if (t.empty()) return;
    if (t[0] == '#') {
        std::size_t n = t.find_first_not_of('#');
        out.push_back(make(Block::Kind::heading, trimBlanks(n == std::string::npos ? "" : std::string_view(t).substr(n))));
    } else if (startsWith(t, "- ") || startsWith(t, "* ")) {
        out.push_back(make(Block::Kind::bullet, t.substr(2)));
    } else if (startsWith(t, "\u2022 ")) {
        // The bullet takes three bytes in UTF-8, and the blank is the fourth.
        out.push_back(make(Block::Kind::bullet, t.substr(4)));
    } else if (auto item = numbered(t)) {
        Block b = make(Block::Kind::numbered, std::move(item->second));
        b.number = std::move(item->first);
        out.push_back(std::move(b));
    } else {
        out.push_back(make(Block::Kind::para, t));
    }
}

void BlockParser::finish(State& state, std::vector<Block>& out) {
    if (state.code) {
        out.push_back(make(Block::Kind::code, joined(*state.code)));  // an unclosed fence runs to the end
        state.code.reset();
    }
    flushTable(state, out);
}

void BlockParser::feed(std::string_view line) { process(state_, out_, line); }

std::vector<Block> BlockParser::tail(std::string_view lastLine) const {
    State state = state_;
    std::vector<Block> out;
    process(state, out, lastLine);
    finish(state, out);
    return out;
}

std::vector<Block> blocks(std::string_view text) {
    if (text.empty()) return {};
    BlockParser parser;
    std::size_t start = 0;
    // For "a\nb" the loop feeds "a" and leaves start at 2, so tail() gets "b".
    for (auto nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
        parser.feed(text.substr(start, nl - start));
        start = nl + 1;
    }
    auto out = parser.final();
    auto rest = parser.tail(text.substr(start));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<std::vector<std::string>> tableRows(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : lines) {
        bool separator = true;
        for (char c : line)
            if (c != '|' && c != '-' && c != ':' && c != ' ') separator = false;
        if (separator) continue;
        auto pieces = splitKeepingEmpty(line, '|');
        std::vector<std::string> cells;
        // "| a | b |" is cut into "", " a ", " b " and "", of which 1 and 2 are cells. Adding to i
        // instead of subtracting from size() keeps an empty list from wrapping around.
        for (std::size_t i = 1; i + 1 < pieces.size(); ++i) cells.push_back(trimBlanks(pieces[i]));
        rows.push_back(std::move(cells));
    }
    return rows;
}

bool linkOpens(std::string_view url) {
    const std::string scheme = urlScheme(url);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace kv::Markdown
