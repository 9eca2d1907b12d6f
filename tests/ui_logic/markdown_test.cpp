// The answer's Markdown as plain logic: the block parser, table rows, the
// inline markup and which links may open.
#include <gtest/gtest.h>

#include "ui/markdown/inline_markup.h"
#include "ui/markdown/markdown_blocks.h"

using namespace kv::Markdown;
using K = Block::Kind;

namespace {

// Builds an expected block. The number is kept as text, so "٣" and "½" are compared as written and
// not as values.
Block b(K kind, std::string text, std::string number = "") {
    Block out;
    out.kind = kind;
    out.text = std::move(text);
    out.number = std::move(number);
    return out;
}

// A table block holds its lines with their pipes; splitting them into cells is left to
// tableRows().
Block table(std::vector<std::string> lines) {
    Block out;
    out.kind = K::table;
    out.lines = std::move(lines);
    return out;
}

}  // namespace

// Pins down what the start of a line means. A heading needs no space after its "#", but a bullet
// or a number does, and only one space is taken: "-  Wort" keeps " Wort". The line's outer spaces
// do not count, so "-   " is just "-" and becomes a paragraph. Before the dot, every character
// must be numeric, which "Ⅻ" is and "1a" is not.
TEST(MarkdownBlocks, OneLineEach) {
    struct Case {
        std::string line;
        Block block;
    } cases[] = {
        {"## Titel", b(K::heading, "Titel")},
        {"#Titel", b(K::heading, "Titel")},
        {"  #\tTitel  ", b(K::heading, "Titel")},
        {"###", b(K::heading, "")},
        {"-Wort", b(K::para, "-Wort")},
        {"- Wort", b(K::bullet, "Wort")},
        {"-  Wort", b(K::bullet, " Wort")},
        {"-   ", b(K::para, "-")},
        {"* Stern", b(K::bullet, "Stern")},
        {"• Punkt", b(K::bullet, "Punkt")},
        {"**fett** am Anfang", b(K::para, "**fett** am Anfang")},
        {"12. Schritt", b(K::numbered, "Schritt", "12")},
        {"12.Schritt", b(K::para, "12.Schritt")},
        {"12.", b(K::para, "12.")},
        {"1a. Schritt", b(K::para, "1a. Schritt")},
        {"3.5 kg", b(K::para, "3.5 kg")},
        {"2024. Ein Jahr", b(K::numbered, "Ein Jahr", "2024")},
        {"٣. Arabisch-indisch", b(K::numbered, "Arabisch-indisch", "٣")},
        {"½. Bruch", b(K::numbered, "Bruch", "½")},
        {"Ⅻ. Römisch", b(K::numbered, "Römisch", "Ⅻ")},
        {". Punkt", b(K::para, ". Punkt")},
        {"---", b(K::para, "---")},
        {"  Text mit Rand  ", b(K::para, "Text mit Rand")},
    };
    for (const auto& c : cases) {
        auto got = blocks(c.line);
        // Has to stop the test on a wrong count, since got[0] on an empty result would be
        // undefined.
        ASSERT_EQ(got.size(), 1u) << c.line;
        EXPECT_EQ(got[0], c.block) << c.line;
    }
    // Empty and blank lines give no block at all, not an empty paragraph.
    EXPECT_TRUE(blocks("").empty());
    EXPECT_TRUE(blocks("\n  \n").empty());
}

// A code block is its lines joined by line breaks, without the fences and the language name. That
// is why "x = 1" followed by an empty last line gives "x = 1\n", and why a fence with nothing
// inside still gives a block with empty text.
TEST(MarkdownBlocks, CodeFencesAndTables) {
    struct Case {
        std::string text;
        std::vector<Block> blocks;
    } cases[] = {
        // Two lines without a blank line between them stay two paragraphs.
        {"eins\nzwei", {b(K::para, "eins"), b(K::para, "zwei")}},
        // Inside a fence nothing is parsed; indentation stays.
        {"```swift\n  # kein Titel\n- keine Liste\n```\nDanach",
         {b(K::code, "  # kein Titel\n- keine Liste"), b(K::para, "Danach")}},
        // An indented fence closes; text after its backticks is ignored.
        {"```\na\n   ```egal\nb", {b(K::code, "a"), b(K::para, "b")}},
        // An unclosed fence runs to the end, the empty last line included.
        {"Vorher\n```\nx = 1\n", {b(K::para, "Vorher"), b(K::code, "x = 1\n")}},
        {"```\n```", {b(K::code, "")}},
        // A blank line ends a table; a fence flushes it first.
        {"| a |\n| b |\n\n| c |", {table({"| a |", "| b |"}), table({"| c |"})}},
        {"| a |\n```\ncode\n```", {table({"| a |"}), b(K::code, "code")}},
        {"  | a | b |  \ntext", {table({"| a | b |"}), b(K::para, "text")}},
    };
    for (const auto& c : cases) EXPECT_EQ(blocks(c.text), c.blocks) << c.text;
}

// Feeds an answer byte by byte, as if it were still arriving, and compares the result with a fresh
// parse after each byte. Finished lines go to feed() once; the open line goes only to tail(),
// again and again as it grows. Asking for final() and tail() must therefore not disturb the
// parser's state for the lines to come.
TEST(MarkdownBlocks, GrowingTextGivesTheSameBlocksAsParsingItWhole) {
    const std::string text =
        "# Angebot\nDas **beste** Angebot:\n| Name | Preis |\n|---|---|\n| A | 3 € |\n\n```\nlet x = 1\n```\n- eins\n2. zwei\n";
    BlockParser parser;
    std::string seen;
    std::size_t lineStart = 0;
    // Goes by bytes and not characters, so some of the compared texts end in the middle of "€" or
    // of a fence.
    for (char c : text) {
        seen += c;
        if (c == '\n') {
            // Passes the line without its line break: after "# Angebot\n" seen has 10 bytes and
            // lineStart is 0, so 9 are fed and the next line starts at 10.
            parser.feed(std::string_view(seen).substr(lineStart, seen.size() - 1 - lineStart));
            lineStart = seen.size();
        }
        auto got = parser.final();
        // Right after a line break the rest is empty but still matters: inside an open fence it
        // stands for the empty last line that blocks() reports too.
        auto rest = parser.tail(std::string_view(seen).substr(lineStart));
        got.insert(got.end(), rest.begin(), rest.end());
        ASSERT_EQ(got, blocks(seen)) << seen;
    }
}

// Cells are what lies between two pipes, with outer spaces removed. An empty cell between
// neighbouring pipes is kept so that later columns stay in place, while the line of dashes and
// colons under the header gives no row.
TEST(MarkdownTables, RowsAndCells) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        std::vector<std::string> lines;
        Rows rows;
    } cases[] = {
        {{"| Name | Preis |", "|:---|---:|", "| A | 3 € |"}, {{"Name", "Preis"}, {"A", "3 €"}}},
        // Without the closing pipe the last cell is lost.
        {{"| a | b"}, {{"a"}}},
        {{"|a||b|"}, {{"a", "", "b"}}},
        // Lines of pipes only are dropped; such a table has no rows.
        {{"|", "|||", "| - |"}, {}},
    };
    // The message reads the first line, so every case needs at least one.
    for (const auto& c : cases) EXPECT_EQ(tableRows(c.lines), c.rows) << c.lines[0];
}

// Text is escaped piece by piece while the markup's own tags are not. Entities are decoded first
// and the result escaped, so "&#65;" becomes A, while the unknown "&bogus;" keeps its letters and
// has its ampersand escaped. Marks without a partner stay as text, and overlapping ones still give
// properly nested tags. A link's label is parsed further, its title is dropped, and its target is
// not judged here, so even a javascript: address becomes a link.
TEST(MarkdownInline, MarkupWithEveryTextRunEscaped) {
    struct Case {
        std::string line, markup;
    } cases[] = {
        {"plain", "plain"},
        {"a < b & c > d", "a &lt; b &amp; c &gt; d"},
        {"<b>kein Tag</b>", "&lt;b&gt;kein Tag&lt;/b&gt;"},
        {"**fett** und *kursiv*", "<b>fett</b> und <i>kursiv</i>"},
        {"__fett__ _kursiv_", "<b>fett</b> <i>kursiv</i>"},
        {"***beides***", "<i><b>beides</b></i>"},
        {"~~weg~~", "<s>weg</s>"},
        {"snake_case_name", "snake_case_name"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"**offen", "**offen"},
        {"*a **b* c**", "<i>a <i><i>b</i> c</i></i>"},
        {"`a < b` und `` x ` y ``", "<tt>a &lt; b</tt> und <tt>x ` y</tt>"},
        {"`offen", "`offen"},
        {"\\*kein\\* Stern", "*kein* Stern"},
        {"[Seite](https://example.org/a?b=1&c=2)", "<a href=\"https://example.org/a?b=1&amp;c=2\">Seite</a>"},
        {"[**fett**](https://example.org \"Titel\")", "<a href=\"https://example.org\"><b>fett</b></a>"},
        {"[x](javascript:alert(\"1\"))", "<a href=\"javascript:alert(&quot;1&quot;)\">x</a>"},
        {"<https://example.org>", "<a href=\"https://example.org\">https://example.org</a>"},
        {"[nur Klammern]", "[nur Klammern]"},
        {"&amp; &lt;x&gt; &#65; &bogus;", "&amp; &lt;x&gt; A &amp;bogus;"},
        {"\"Zitat\" mit 'Apostroph'", "&quot;Zitat&quot; mit &#39;Apostroph&#39;"},
    };
    for (const auto& c : cases) EXPECT_EQ(inlineMarkup(c.line), c.markup) << c.line;
}

// linkOpens() decides by the scheme, in upper or lower case. An address without a scheme is
// refused, and a leading space is not trimmed away before the check.
TEST(MarkdownLinks, OnlyWebAndMailAddressesOpen) {
    for (auto url : {"http://example.org", "https://example.org/a", "HTTPS://EXAMPLE.ORG", "mailto:a@example.org"})
        EXPECT_TRUE(linkOpens(url)) << url;
    for (auto url : {"javascript:alert(1)", "JavaScript:alert(1)", "data:text/html,x", "file:///etc/passwd",
                     "about:blank", "kalvorine:x", "", "example.org", " javascript:alert(1)"})
        EXPECT_FALSE(linkOpens(url)) << url;
}
