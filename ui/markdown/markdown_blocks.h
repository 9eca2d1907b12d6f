// The block structure of a helper's answer: one block per line, except that
// fenced code and runs of table lines are gathered. No display needed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::Markdown {

struct Block {
    enum class Kind { heading, bullet, numbered, code, table, para };
    Kind kind = Kind::para;
    std::string text;                // heading, bullet, numbered item, code, paragraph
    std::string number;              // numbered: the number as written
    std::vector<std::string> lines;  // table: its trimmed source lines

    bool operator==(const Block&) const = default;
};

// The blocks of a whole text; none for an empty text.
std::vector<Block> blocks(std::string_view text);

// The parser fed line by line, so that a text that grows at its end is not
// parsed again from its start. Blocks that later lines cannot change are
// final; an open code block, a pending table and the unfinished last line
// make the tail, which is parsed anew at each look.
class BlockParser {
public:
    // One complete line, without its line feed.
    void feed(std::string_view line);
    // The blocks no later line changes.
    const std::vector<Block>& final() const { return out_; }
    // The blocks after final() when the text ends with lastLine (the part
    // after the last line feed, possibly empty).
    std::vector<Block> tail(std::string_view lastLine) const;

private:
    struct State {
        std::optional<std::vector<std::string>> code;
        std::vector<std::string> table;
    };
    static void process(State& state, std::vector<Block>& out, std::string_view line);
    static void flushTable(State& state, std::vector<Block>& out);
    static void finish(State& state, std::vector<Block>& out);

    State state_;
    std::vector<Block> out_;
};

// Rows of a table block: the separator row and lines of pipes only dropped,
// each line cut at its pipes without the first and the last piece.
std::vector<std::vector<std::string>> tableRows(const std::vector<std::string>& lines);

// Whether a link of an answer may open: only web and mail addresses.
bool linkOpens(std::string_view url);

}  // namespace kv::Markdown
