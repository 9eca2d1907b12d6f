#include "core/typed_passwords.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "support/test_env.h"

using namespace kv;

namespace {

// Every character a page or a program escapes somewhere.
const std::string password = R"(Ge"h<e>i&m 'x%2F\ü+7!)";

class TypedPasswordsTest : public testing::Test {
protected:
    void SetUp() override { TypedPasswords::forgetAllForTesting(); }
    void TearDown() override { TypedPasswords::forgetAllForTesting(); }
};

// A piece of page text that the program cuts to units after redaction, as
// the page scripts' cutLater marks it (with the program's key).
std::string cutLater(const std::string& text, const std::string& units) {
    return "\uFDD0" + TypedPasswords::cutKey() + units + "\uFDD1" + text + "\uFDD2";
}
std::string cutLater(const std::string& text, std::size_t units) { return cutLater(text, std::to_string(units)); }

TEST_F(TypedPasswordsTest, EveryWrittenFormOfAPasswordIsReplaced) {
    TypedPasswords::remember(password);
    struct Form {
        const char* name;
        std::string text;
    } forms[] = {
        {"plain", password},
        {"JSON", R"(Ge\"h<e>i&m 'x%2F\\ü+7!)"},
        {"JSON, ASCII only", R"(Ge\"h<e>i&m 'x%2F\\\u00fc+7!)"},
        {"script \\x", R"(Ge\x22h\x3ce\x3ei\x26m\x20\x27x\x252F\x5cü\x2b7\x21)"},
        {"encodeURIComponent", "Ge%22h%3Ce%3Ei%26m%20'x%252F%5C%C3%BC%2B7!"},
        {"the engine's address after encodeURIComponent", "Ge%22h%3Ce%3Ei%26m%20%27x%252F%5C%C3%BC%2B7!"},
        {"the engine's address of the raw text", R"(Ge%22h%3Ce%3Ei&m%20%27x%2F\%C3%BC+7!)"},
        {"form body", "Ge%22h%3Ce%3Ei%26m+%27x%252F%5C%C3%BC%2B7%21"},
        {"lower-case hex", "Ge%22h%3ce%3ei%26m%20%27x%252F%5c%c3%bc%2b7%21"},
        {"escape()", "Ge%22h%3Ce%3Ei%26m%20%27x%252F%5C%FC+7%21"},
        {"HTML as pages escape it", R"(Ge&quot;h&lt;e&gt;i&amp;m 'x%2F\ü+7!)"},
        {"HTML with &#39;", R"(Ge&quot;h&lt;e&gt;i&amp;m &#39;x%2F\ü+7!)"},
        {"HTML with &#34; and &#x27;", R"(Ge&#34;h&lt;e&gt;i&amp;m &#x27;x%2F\ü+7!)"},
        {"HTML names, &apos; and &uuml;", R"(Ge&quot;h&lt;e&gt;i&amp;m &apos;x%2F\&uuml;+7!)"},
        {"decimal references throughout",
         "&#71;&#101;&#34;&#104;&#60;&#101;&#62;&#105;&#38;&#109;&#32;&#39;&#120;&#37;&#50;&#70;&#92;&#252;&#43;&#55;&#"
         "33;"},
        {"hexadecimal references with zeros",
         "&#x0047;&#x0065;&#x0022;&#x0068;&#x003C;&#x0065;&#x003E;&#x0069;&#x0026;&#x006D;&#x0020;&#x0027;&#x0078;&#"
         "x0025;&#x0032;&#x0046;&#x005C;&#x00FC;&#x002B;&#x0037;&#x0021;"},
        {"HTML inside an address", "Ge%26quot%3Bh%26lt%3Be%26gt%3Bi%26amp%3Bm%20'x%252F%5C%C3%BC%2B7!"},
        {"address encoded twice", "Ge%2522h%253Ce%253Ei%2526m%2520'x%25252F%255C%25C3%25BC%252B7!"},
        {"JSON inside JSON", R"(Ge\\\"h<e>i&m 'x%2F\\\\ü+7!)"},
        {"JSON inside HTML", R"(Ge\&quot;h&lt;e&gt;i&amp;m 'x%2F\\ü+7!)"},
        {"forms mixed", R"(G&#101;"h%3Ce&gt;i\u0026m%20'x%2F\ü+7!)"},
    };
    for (const auto& form : forms) {
        EXPECT_EQ(TypedPasswords::redact("vor " + form.text + " nach"), "vor •••• nach") << form.name;
        EXPECT_EQ(TypedPasswords::redact("?p=" + form.text + "&x=1"), "?p=••••&x=1") << form.name;
    }
    // Another text is not touched: one character differs, or one is missing.
    for (const std::string other : {R"(Ge"h<e>i&m 'x%2F\ü+7?)", R"(Ge"h<e>i&m 'x%2F\ü+7)", R"(e"h<e>i&m 'x%2F\ü+7!)",
                                     "Ge%22h%3Ce%3Ei%26m%20'x%252F%5C%C3%BC%2B7%3F"})
        EXPECT_EQ(TypedPasswords::redact("vor " + other + " nach"), "vor " + other + " nach") << other;
}

TEST_F(TypedPasswordsTest, ACharacterBeyondSixteenBitsIsReadFromItsTwoUnits) {
    TypedPasswords::remember("Geheim\U0001F600Wort7");
    for (const std::string form : {R"(Geheim\uD83D\uDE00Wort7)", R"(Geheim\ud83d\ude00Wort7)", "Geheim%uD83D%uDE00Wort7",
                                   "Geheim%F0%9F%98%80Wort7", "Geheim&#x1F600;Wort7"})
        EXPECT_EQ(TypedPasswords::redact("vor " + form + " nach"), "vor •••• nach") << form;
    // A high unit alone, or with another high one or with a low one written
    // another way, is no character of the password.
    for (const std::string other : {R"(Geheim\uD83DWort7)", R"(Geheim\uD83D\uD83DWort7)", "Geheim%uD83D\\uDE00Wort7",
                                    R"(Geheim\uD83D%uDE00Wort7)"})
        EXPECT_EQ(TypedPasswords::redact("vor " + other + " nach"), "vor " + other + " nach") << other;
}

TEST_F(TypedPasswordsTest, APasswordIsReplacedBeforeTheTextIsCut) {
    TypedPasswords::remember(password);
    EXPECT_GE(TypedPasswords::cutSlack(), 21 * 72u);
    const std::string a76(76, 'a'), a90(90, 'a');
    struct Case {
        const char* name;
        std::string marked, expected;
    } cases[] = {
        {"over the cut", "[1] a \"" + cutLater(a76 + password + " Rest", 90) + "\"", "[1] a \"" + a76 + "••••\""},
        {"an address over the cut", " → " + cutLater(a76 + "%3Fp%3D" + "Ge%22h%3Ce%3Ei%26m%20%27x%252F%5C%C3%BC%2B7!", 90),
         " → " + a76 + "%3Fp%3D••••"},
        {"right at the cut", cutLater(a90 + password, 90), a90},
        {"at the start", cutLater(password + a90, 90), "••••" + std::string(69, 'a')},
        {"short text", cutLater("kurz " + password, 90), "kurz ••••"},
        {"two pieces", cutLater("x" + password, 3) + " | " + cutLater("yz", 1), "x•••• | y"},
        {"units of UTF-16", cutLater("ä😀b", 2), "ä"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypedPasswords::redact(c.marked), c.expected) << c.name;
    // Stray or broken marks never reach the helper.
    EXPECT_EQ(TypedPasswords::redact("a\uFDD0b\uFDD1c\uFDD2d"), "abcd");
    EXPECT_EQ(TypedPasswords::redact("a" + cutLater("bcd", 12).substr(0, cutLater("bcd", 12).size() - 3)), "abcd");
    // Marks a page writes open no piece: they are dropped, their text stays.
    EXPECT_EQ(TypedPasswords::redact("a\uFDD012\uFDD1bcd"), "a12bcd");
    EXPECT_EQ(TypedPasswords::redact(cutLater("alles " + password, "1e+21")), "alles ••••");

    TypedPasswords::forgetAllForTesting();
    EXPECT_EQ(TypedPasswords::cutSlack(), 0u) << "without typed passwords the page cuts";
}

TEST_F(TypedPasswordsTest, AShortPasswordIsReplacedOnlyWhereItStandsWhole) {
    for (const char* p : {"1234", "2025", "test"}) TypedPasswords::remember(p);
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"Preis 12345 €", "Preis 12345 €"},
        {"Preis 1.234,00 €", "Preis 1.234,00 €"},
        {"Bestellung A1234B vom 17.12.2025", "Bestellung A1234B vom 17.12.••••"},
        {"Rechnung 20251217", "Rechnung 20251217"},
        {"contest testen", "contest testen"},
        {"Test, TEST", "••••, ••••"},  // as a page in capitals shows it
        {"PIN: 1234.", "PIN: ••••."},
        {"ein test, noch ein test", "ein ••••, noch ein ••••"},
        {"?q=1234&x=12340", "?q=••••&x=12340"},
        {"/a%2F1234/b", "/a%2F••••/b"},
        {"x%351234", "x%351234"},
        {"Prüftest", "Prüftest"},
        {"%74est", "••••"},
        {"ab&#x74;est", "ab&#x74;est"},
        {"ab &#x74;est", "ab ••••"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypedPasswords::redact(c.text), c.expected) << c.text;
    // A cut piece keeps the rule: 12345 over the cut stays readable.
    EXPECT_EQ(TypedPasswords::redact(cutLater("Nr. 12345", 7)), "Nr. 123");
    EXPECT_EQ(TypedPasswords::redact(cutLater("Nr. 1234 x", 7)), "Nr. ••••");

    // A password that begins or ends with a sign has no run to extend.
    TypedPasswords::remember("!x9");
    EXPECT_EQ(TypedPasswords::redact("a!x9 b!x9c"), "a•••• b!x9c");
}

TEST_F(TypedPasswordsTest, ContentBlocksAreRedactedAndPicturesLeftAlone) {
    Json content = Json::array({{{"type", "image"}, {"data", password}}, {{"type", "text"}, {"text", "P: " + password}}});
    EXPECT_EQ(TypedPasswords::redactContent(content), content) << "nothing typed yet";
    TypedPasswords::remember(password);
    const Json redacted = TypedPasswords::redactContent(content);
    EXPECT_EQ(redacted[0]["data"], password);
    EXPECT_EQ(redacted[1]["text"], "P: ••••");
    const auto spans = TypedPasswords::find("ab " + password + " cd");
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].begin, 3u);
    EXPECT_EQ(spans[0].end, 3 + password.size());
}

TEST_F(TypedPasswordsTest, APasswordAsTheEngineRendersItIsTheSamePassword) {
    TypedPasswords::remember(password);
    const std::string spaced = "Zwei  Leer\tzeichen|Strich/7";
    TypedPasswords::remember(spaced);
    TypedPasswords::remember("Straße-Geheim1");
    struct Case {
        const char* name;
        std::string text;
    } covered[] = {
        {"in capitals", R"(GE"H<E>I&M 'X%2F\Ü+7!)"},
        {"in small letters", R"(ge"h<e>i&m 'x%2f\ü+7!)"},
        {"HTML in capitals", R"(GE&QUOT;H&LT;E&GT;I&AMP;M 'X%2F\&UUML;+7!)"},
        {"a no-break space for the blank", "Ge\"h<e>i&m\u00A0'x%2F\\ü+7!"},
        {"&nbsp; for the blank", R"(Ge&quot;h&lt;e&gt;i&amp;m&nbsp;'x%2F\ü+7!)"},
        {"a line break for the blank", "Ge\"h<e>i&m\n'x%2F\\ü+7!"},
        {"a mark inside", "Ge\uFDD0\"h<e>i&m 'x%2F\\\uFDD2ü+7!"},
        {"blanks collapsed", "Zwei Leer zeichen|Strich/7"},
        {"blanks collapsed, in capitals", "ZWEI LEER ZEICHEN|STRICH/7"},
        {"blanks written otherwise", "Zwei\u00A0\u00A0Leer\n\nzeichen|Strich/7"},
        {"ß in capitals", "STRASSE-GEHEIM1"},
    };
    for (const auto& c : covered) EXPECT_EQ(TypedPasswords::redact("vor " + c.text + " nach"), "vor •••• nach") << c.name;
    // Another text is not touched: a blank where none is, one missing, a
    // sign written otherwise.
    for (const std::string other : {R"(Ge"h<e>i&m'x%2F\ü+7!)", R"(Ge"h<e>i& m 'x%2F\ü+7!)", "ZweiLeer zeichen|Strich/7",
                                     "Zwei Leer zeichen/Strich/7", R"(Ge_h_e_i&m 'x%2F_ü+7!)"})
        EXPECT_EQ(TypedPasswords::redact("vor " + other + " nach"), "vor " + other + " nach") << other;
    // Blanks around a password are left alone.
    TypedPasswords::remember(" Rand  Geheimnis ");
    EXPECT_EQ(TypedPasswords::redact("[Rand Geheimnis]"), "[••••]");
}

// The text with c between every two characters.
std::string woven(const std::string& text, const std::string& c) {
    std::string out;
    for (const auto& g : graphemes(text)) out += (out.empty() ? "" : c) + g;
    return out;
}

TEST_F(TypedPasswordsTest, APasswordThatDrawsTheSameIsTheSamePassword) {
    TypedPasswords::remember(password);
    // One with two marks on a letter, written decomposed in the order Unicode
    // sorts them ("ệ" with an acute), and one with a soft hyphen of its own.
    TypedPasswords::remember("Tie\u0323\u0302\u0301ng-Vie\u0323\u0302t9");
    TypedPasswords::remember("Tren\u00ADnung-Geheim5");
    struct Case {
        const char* name;
        std::string text;
    } covered[] = {
        {"zero-width spaces", woven(password, "\u200B")},
        {"soft hyphens", woven(password, "\u00AD")},
        {"byte order marks", woven(password, "\uFEFF")},
        {"bidi marks and isolates", woven(password, "\u200E\u2066\u2069\u202A\u202C")},
        {"a joiner and a variation selector", woven(password, "\u034F\uFE0F")},
        {"noncharacters", woven(password, "\uFDEF\uFFFE\U0010FFFF")},
        {"control characters", woven(password, std::string("\x01\x1F\x7F\u0085", 5))},
        {"written as JSON, an HTML reference and in an address",
         R"(Ge\u200B"h&#x200B;<e&shy;>i%E2%80%8B&m 'x%2F\ü+7!)"},
        {"decomposed", "Ge\"h<e>i&m 'x%2F\\u\u0308+7!"},
        {"decomposed, the mark as a reference", R"(Ge"h<e>i&m 'x%2F\u&#x308;+7!)"},
        {"decomposed, in capitals", "GE\"H<E>I&M 'X%2F\\U\u0308+7!"},
        {"composed where the password is decomposed", "Ti\u1EC7\u0301ng-Vi\u1EC7t9"},
        {"the marks in another order", "Tie\u0302\u0301\u0323ng-Vie\u0302\u0323t9"},
        {"without the soft hyphen", "Trennung-Geheim5"},
    };
    for (const auto& c : covered)
        EXPECT_EQ(TypedPasswords::redact("vor " + c.text + " nach"), "vor •••• nach") << c.name;
    // What draws otherwise stays: a visible sign inside, another mark, two
    // marks of one class swapped, the password in base64, reversed or one
    // character per line.
    for (const std::string& other :
         {std::string(R"(Ge"h<e>-i&m 'x%2F\ü+7!)"), std::string("Ge\"h<e>i&m 'x%2F\\u\u0301+7!"),
          std::string("Tie\u0323\u0301\u0302ng-Vie\u0323\u0302t9"), std::string("R2UiaDxlPmkmbSAneCUyRlzDvCs3IQ=="),
          std::string(R"(!7+ü\F2%x' m&i>e<h"eG)"), woven(password, "\n")})
        EXPECT_EQ(TypedPasswords::redact("vor " + other + " nach"), "vor " + other + " nach") << other;
    // What draws nothing is covered inside it, and stays around it.
    EXPECT_EQ(TypedPasswords::redact("a \u200B" + woven(password, "\u00AD") + "\u200B b"),
              "a \u200B••••\u200B b");
}

// A piece with the text around it, as find_text marks its context.
std::string cutAround(const std::string& before, const std::string& text, const std::string& after, std::size_t units) {
    return cutLater(before + "\uFDD1" + text + "\uFDD1" + after, units);
}

TEST_F(TypedPasswordsTest, APieceIsSearchedWithTheTextAroundItAndChangedOnlyAfterwards) {
    TypedPasswords::remember(password);
    const std::string spaced = "Zwei  Leer\tzeichen|Strich/7";
    TypedPasswords::remember(spaced);
    struct Case {
        const char* name;
        std::string marked, expected;
    } cases[] = {
        {"its beginning", cutAround("Kennwort: ", R"(Ge"h<e)", R"(>i&m 'x%2F\ü+7! Ende)", 200), "••••"},
        {"its end", cutAround(R"(Ge"h<e>)", R"(i&m 'x%2F\ü+7! und mehr)", "", 200), "•••• und mehr"},
        {"its middle", cutAround(R"(Ge"h<)", "e>i&m", R"( 'x%2F\ü+7!)", 200), "••••"},
        {"around it only", cutAround(password, " Rest ", password, 200), " Rest "},
        {"cut after it", cutAround(R"(Ge"h<e>)", "i&m 'x%2F\\ü+7! und mehr", "", 3), "••••"},
        {"bars as slashes", cutLater("a|b " + spaced + " c|d", "60/"), "a/b •••• c/d"},
        {"bars as slashes, cut", cutLater("a|b|c|d", "3/"), "a/b"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypedPasswords::redact(c.marked), c.expected) << c.name;
}

// The text written n times.
std::string times(const std::string& text, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += text;
    return out;
}

TEST_F(TypedPasswordsTest, APasswordReachingFarOverACutIsCoveredOnItsShownSide) {
    TypedPasswords::remember(password);
    const std::size_t slack = TypedPasswords::cutSlack();
    const std::string head = R"(Ge"h<e>i&m 'x%2F\ü)", a10(10, 'a');
    const std::string zwsp = "\u200B", nbsp = "\u00A0";
    // As the page sends a text cut to 90 units that goes on beyond: what
    // arrives reaches the slack further, and what follows the head there
    // draws nothing, is a run of blanks, or is a written form of what draws
    // nothing broken off by the cut.
    const std::string zwsps = times(zwsp, 90 + slack), nbsps = times(nbsp, 90 + slack);
    struct Case {
        const char* name;
        std::string marked, expected;
    } cases[] = {
        {"what draws nothing", cutLater(a10 + head + zwsps, "90>"), a10 + "••••"},
        {"characters that draw nothing between its letters",
         cutLater(a10 + "G" + zwsps, "90>"), a10 + "••••"},
        {"blanks for its blank", cutLater(a10 + R"(Ge"h<e>i&m)" + nbsps, "90>"), a10 + "••••"},
        {"a written form broken off", cutLater(a10 + "Ge%22h" + times("%E2%80%8B", slack / 9 + 10) + "%E2%8", "90>"),
         a10 + "••••"},
        {"with the text around it", cutLater("Kennwort: \uFDD1" + head + zwsps + "\uFDD1", "200>"), "••••"},
        {"the text after it goes on", cutLater("\uFDD1Kennwort: G\uFDD1" + zwsps, "200>"), "Kennwort: ••••"},
        // And the rest of one whose beginning came long before the text.
        {"the text before it came after more",
         cutLater(nbsps + "\uFDD1" + R"('x%2F\ü+7! und mehr)" + "\uFDD1", "200<"), "•••• und mehr"},
        {"nothing of it before that", cutLater(std::string(slack, 'a') + "\uFDD1" + "7! Rest\uFDD1", "200<"), "7! Rest"},
        // What is not open at the end, or begins after the cut, stays.
        {"the text ends there", cutLater(a10 + head + zwsps, "90"), a10 + head + times(zwsp, 90 - 10 - 18)},
        {"read no further", cutLater(std::string(89, 'a') + "Ge" + std::string(90 + slack, 'a'), "90>"),
         std::string(89, 'a') + "G"},
        {"after the cut", cutLater(std::string(90, 'a') + head + zwsps, "90>"), std::string(90, 'a')},
    };
    for (const auto& c : cases) EXPECT_EQ(TypedPasswords::redact(c.marked), c.expected) << c.name;

    // Texts the program cuts itself, and a title as long as the engine's cut.
    EXPECT_EQ(TypedPasswords::redactedPrefix(a10 + head + times(zwsp, 4000) + "+7!", 20), a10 + "••••");
    EXPECT_EQ(TypedPasswords::redactedPrefix(a10 + head, 20), a10 + R"(Ge"h<e>i&m)") << "the text ends there";
    // A whole password before the cut draws shorter than it is written: what
    // the shorter text lets into view is covered as well.
    const std::string y20(20, 'y');
    EXPECT_EQ(TypedPasswords::redactedPrefix(password + y20 + "Ge" + times(zwsp, 4000) + R"("h<e>i&m)", 31),
              "••••" + y20 + "••••");
    EXPECT_EQ(TypedPasswords::redactCutText(a10 + head, 12), a10 + "••••");
    EXPECT_EQ(TypedPasswords::redactCutText(a10 + head, 10), a10 + head) << "begins after what is shown";
    const std::string x985(985, 'x'), x700(700, 'x');
    EXPECT_EQ(TypedPasswords::redactTitle(x985 + " " + R"(Ge"h<e>i&m 'x%)"), x985 + " ••••");
    EXPECT_EQ(TypedPasswords::redactTitle(x700 + " " + R"(Ge"h<e>i&m 'x%)"), x700 + " " + R"(Ge"h<e>i&m 'x%)");
    EXPECT_EQ(TypedPasswords::redactTitle(x700 + " " + password + " x"), x700 + " •••• x");
}

TEST_F(TypedPasswordsTest, AFileNameIsSearchedAsTheEngineCleansIt) {
    TypedPasswords::remember(password);
    const std::string cleaned = R"(Ge_h_e_i&m 'x%2F_ü+7!)";
    EXPECT_EQ(TypedPasswords::redactFileName(cleaned + ".txt"), "••••.txt");
    EXPECT_EQ(TypedPasswords::redactFileName(password + ".txt"), "••••.txt");
    EXPECT_EQ(TypedPasswords::redactFileName("Rechnung_2025.pdf"), "Rechnung_2025.pdf");
    EXPECT_EQ(TypedPasswords::redact(cleaned), cleaned) << "only a file name writes signs as \"_\"";
}

// Text dense with escapes: at every "%", "&" and "\" a written form of a
// character may begin, over and over.
std::string escapes(std::size_t bytes) {
    const std::string unit = R"(%25%2547&amp;amp;#x25;\u0025 )";
    std::string out;
    while (out.size() + unit.size() <= bytes) out += unit;
    return out;
}

TEST_F(TypedPasswordsTest, TheSearchTakesLittleMemoryWhateverTheText) {
    TypedPasswords::remember(password);
    const std::string text = escapes(2 * 1024 * 1024) + password + " Ende";
    std::string redacted;
    const double extra = test::peakGrowthMiB([&] { redacted = TypedPasswords::redact(text); });
    EXPECT_TRUE(redacted.ends_with(" •••• Ende"));
    EXPECT_LE(extra, 4 * 2.0) << "MiB for a text of 2 MiB";
}

TEST_F(TypedPasswordsTest, ALargeResultIsSearchedAsideWhileTheMainLoopRuns) {
    TypedPasswords::remember(password);
    const Json content = Json::array({{{"type", "text"}, {"text", escapes(8 * 1024 * 1024) + password}}});
    bool done = false;
    Json redacted;
    spawn([&]() -> Task<void> {
        redacted = co_await TypedPasswords::redactContentAside(content);
        done = true;
    });
    EXPECT_FALSE(done) << "the main thread went on before the search ended";
    iterateMainContextUntil([&] { return done; });
    EXPECT_TRUE(redacted[0]["text"].get<std::string>().ends_with(" ••••"));
}

}  // namespace
