// get_links, get_tables and run_js on real pages: the Markdown they answer,
// the page's own world for run_js, and the values and errors it reports.
#include <gtest/gtest.h>

#include "base/text.h"
#include "engine_answers.h"
#include "page_fixture.h"

namespace kv {
namespace {

using test::PageTest;

constexpr const char* tablePage = R"(<!doctype html><title>Tabellen</title><body>
<table><tr><td>allein</td></tr><tr><td>a</td><td>b</td></tr></table>
<table><caption> Einwohner </caption>
<thead><tr><th>Stadt</th><th>Jahr</th><th>Zahl</th></tr></thead>
<tbody><tr><td rowspan=2>Köln</td><td>2020</td><td>1 083 498</td></tr>
<tr><td>2021</td><td>1 079 | 301</td></tr>
<tr><td>Bonn
  am Rhein</td></tr></tbody></table>
<table></table>
<table><tr><th>x</th><th>y</th></tr><tr><td>1</td><td>2</td></tr></table>
</body>)";

constexpr const char* linkPage = R"(<!doctype html><title>Links</title><body>
<a href="/eins">Erste   Seite</a>
<a href="/eins">Noch einmal</a>
<a href="mailto:a@b.de">Post</a>
<a href="javascript:void 0">Skript</a>
<a href="https://example.org/Hilfe" aria-label="Hilfe"></a>
<a>ohne Ziel</a>
</body>)";

class ExtractionTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        pages.serve("/tabellen", tablePage);
        pages.serve("/links", linkPage);
        pages.serve("/leer", "<!doctype html><title>Leer</title><body><p>Kein Tisch.</p><script>var seite = 42;</script>");
    }
};

TEST_F(ExtractionTest, TablesAsMarkdownWithHeaderRowspanAndPositions) {
    auto tab = open("/tabellen", Where::workshop);
    auto r = call("get_tables", Json::object(), session);
    ASSERT_FALSE(failed(r)) << r.dump();
    ASSERT_EQ(r["content"].size(), 1u);
    // The first and third tables produce nothing but keep their positions; a
    // cell under a rowspan is missing from its row, which is padded.
    EXPECT_EQ(text(r),
              "### Tabelle 2: Einwohner\n"
              "| Stadt | Jahr | Zahl |\n"
              "| --- | --- | --- |\n"
              "| Köln | 2020 | 1 083 498 |\n"
              "| 2021 | 1 079 / 301 |  |\n"
              "| Bonn am Rhein |  |  |\n"
              "\n"
              "### Tabelle 4\n"
              "| x | y |\n"
              "| --- | --- |\n"
              "| 1 | 2 |\n");

    open("/leer", Where::workshop);
    EXPECT_EQ(text(call("get_tables", Json::object(), session)), "Keine Tabellen auf der Seite.");
}

TEST_F(ExtractionTest, LinksOnceEachAbsoluteAndFiltered) {
    open("/links", Where::workshop);
    const std::string first = "- [Erste Seite](" + pages.url("/eins") + ")";
    const std::string help = "- [Hilfe](https://example.org/Hilfe)";
    struct Case {
        Json args;
        std::string expected;
    } cases[] = {
        {Json::object(), first + "\n" + help},
        {{{"filter", ""}}, first + "\n" + help},
        {{{"filter", 5}}, first + "\n" + help},
        {{{"filter", "HILFE"}}, help},
        {{{"filter", "eins"}}, first},
        {{{"filter", "Post"}}, "Keine Links gefunden."},
    };
    for (const auto& c : cases) {
        auto r = call("get_links", c.args, session);
        EXPECT_FALSE(failed(r)) << c.args.dump();
        EXPECT_EQ(text(r), c.expected) << c.args.dump();
    }
}

TEST_F(ExtractionTest, RunJsValuesInThePagesOwnWorld) {
    auto tab = open("/leer", Where::workshop);
    struct Case {
        Json code;
        std::string expected;
    } cases[] = {
        {"", "undefined"},
        {5, "undefined"},
        {"document.title = 'Neu';", "undefined"},
        {"return seite + 1;", "43"},
        {"return 0.1 + 0.2;", "0.30000000000000004"},
        {"return 1e21;", "1e+21"},
        {"return 'Grüße \"roh\"';", "Grüße \"roh\""},
        {"return null;", "null"},
        {"return false;", "false"},
        {"return {a: 1, b: [true, null, 'x']};", "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null,\n    \"x\"\n  ]\n}"},
        {"return [];", "[]"},
        {"return await new Promise((r) => setTimeout(() => r('später'), 20));", "später"},
        // Values the engine cannot hand over come as the page prints them.
        {"return 1n;", "1"},
        {"return -12345678901234567890n;", "-12345678901234567890"},
        {"return Symbol('x');", "Symbol(x)"},
        // A NUL or a lone surrogate does not cut the text short.
        {"return 'a\\u0000b';", std::string("a\0b", 3)},
        {"return 'a\\ud800b';", "a\uFFFDb"},
        {"return ['a\\u0000b'];", "[\n  \"a\\u0000b\"\n]"},
    };
    for (const auto& c : cases) {
        auto r = call("run_js", {{"code", c.code}}, session);
        EXPECT_FALSE(failed(r)) << c.code.dump() << ": " << r.dump();
        ASSERT_EQ(r["content"].size(), 1u) << "never a look";
        EXPECT_EQ(text(r), c.expected) << c.code.dump();
    }
    EXPECT_EQ(evaluate(tab, "document.title"), "\"Neu\"") << "what the code changed stays";

    auto thrown = call("run_js", {{"code", "throw new Error('kaputt');"}}, session);
    EXPECT_TRUE(failed(thrown));
    EXPECT_EQ(text(thrown), "Fehler: Error: kaputt");
    EXPECT_TRUE(failed(call("run_js", {{"code", "return ((("}}, session)));
    EXPECT_TRUE(failed(call("run_js", {{"code", "return Promise.reject(new Error('nein'));"}}, session)));
}

TEST_F(ExtractionTest, RunJsCutsLongResultsByCharacters) {
    open("/leer", Where::workshop);
    EXPECT_EQ(text(call("run_js", {{"code", "return 'x'.repeat(30000);"}}, session)), std::string(20000, 'x'));
    // Each "é" here is two code points and one character.
    const std::string cut = text(call("run_js", {{"code", "return 'e\\u0301'.repeat(30000);"}}, session));
    EXPECT_EQ(graphemeCount(cut), 20000u);
    EXPECT_EQ(cut.size(), 20000u * 3);
    // An error is cut the same way.
    auto error = call("run_js", {{"code", "throw new Error('x'.repeat(100000));"}}, session);
    EXPECT_TRUE(failed(error));
    EXPECT_TRUE(text(error).starts_with("Fehler: Error: xxx")) << text(error).substr(0, 40);
    EXPECT_EQ(graphemeCount(text(error)), std::string("Fehler: ").size() + 20000);
}

TEST_F(ExtractionTest, RunJsTakesInOnlyWhatItAnswersOfAHugeValue) {
    // Tens of MB as a text, inside a list and as an error: the engine hands
    // the program no more than the part it answers with, of characters as it
    // counts them, and room beyond them; never the whole value.
    open("/leer", Where::workshop);
    struct Case {
        const char* code;
        std::string start;
        std::size_t prefix;  // characters the answer has before the page's
    } cases[] = {
        {"return 'x'.repeat(64 * 1024 * 1024);", "xxx", 0},
        {"return ['x'.repeat(64 * 1024 * 1024)];", "[\n  \"xxx", 0},
        {"throw new Error('x'.repeat(64 * 1024 * 1024));", "Fehler: Error: xxx", std::string("Fehler: ").size()},
        // Five code points make each character.
        {"return 'e\\u0301\\u0302\\u0303\\u0304'.repeat(4 * 1024 * 1024);", "e\u0301\u0302\u0303\u0304e", 0},
    };
    constexpr std::size_t room = 4 * 1024 * 1024;
    for (const auto& c : cases) {
        Json r;
        const std::size_t bytes = test::bytesHandedOver([&] { r = call("run_js", {{"code", c.code}}, session); });
        EXPECT_EQ(failed(r), c.prefix > 0) << c.code;
        EXPECT_TRUE(text(r).starts_with(c.start)) << c.code;
        EXPECT_EQ(graphemeCount(text(r)), c.prefix + 20000) << c.code;
        EXPECT_GE(bytes, 20000u) << c.code << ": the answer came from the engine";
        EXPECT_LT(bytes, room) << c.code << ": bytes taken in for an answer of 20,000 characters";
    }
}

TEST_F(ExtractionTest, ALinkWithANulOrALoneSurrogateHidesNoOtherLink) {
    pages.serve("/versteckt", R"(<!doctype html><title>Versteckt</title><body>
<a href="/eins">eins</a><a id=zwei href="/zwei"></a><a id=drei href="/drei"></a><a href="/vier">vier</a>
<script>zwei.textContent = "zw\u0000ei"; drei.textContent = "dr\ud800ei";</script></body>)");
    open("/versteckt", Where::workshop);
    auto r = call("get_links", Json::object(), session);
    EXPECT_EQ(text(r), "- [eins](" + pages.url("/eins") + ")\n- [zw" + std::string(1, '\0') + "ei](" +
                           pages.url("/zwei") + ")\n- [dr\uFFFDei](" + pages.url("/drei") + ")\n- [vier](" +
                           pages.url("/vier") + ")");
}

}  // namespace
}  // namespace kv
