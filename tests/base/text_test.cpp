#include "base/text.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Text, GraphemeCuts) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string prefix;
        std::size_t count;
    };
    const Case cases[] = {
        {"Hallo", 3, "Hal", 5},
        {"Grüße", 4, "Grüß", 5},
        {"e\xCC\x81" "a", 1, "e\xCC\x81", 2},                                  // e + combining acute
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 1, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2},  // thumbs up + skin tone
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1, "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},  // flag DE
        {"", 5, "", 0},
        {"kurz", 10, "kurz", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphemePrefix(c.text, c.n), c.prefix) << c.text;
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
    }
    EXPECT_EQ(graphemeSuffix("abcdef", 2), "ef");
    EXPECT_EQ(graphemes("a\r\ne\xCC\x81\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"),
              (std::vector<std::string>{"a", "\r\n", "e\xCC\x81", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"}));
    EXPECT_TRUE(graphemes("").empty());
}

TEST(Text, WhiteSpaceSets) {
    EXPECT_EQ(trimBlanks(" \t a b \xC2\xA0"), "a b");           // NBSP is a space separator
    EXPECT_EQ(trimBlanks("\n a \n"), "\n a \n");                // newlines are not blanks
    EXPECT_EQ(trimBlanksAndNewlines("\n\r a\xE2\x80\xA8"), "a");  // U+2028
    EXPECT_EQ(trimBlanksAndNewlines("   "), "");
    EXPECT_EQ(splitWords("  eins zwei\n drei "), (std::vector<std::string>{"eins", "zwei", "drei"}));
    EXPECT_EQ(splitKeepingEmpty("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    // Every line break a blank, other characters and invalid bytes as they were.
    EXPECT_EQ(onOneLine("a\nb\r\nc\x0B" "d\x0C" "e\xC2\x85" "f\xE2\x80\xA8" "g\xE2\x80\xA9" "h"),
              "a b  c d e f g h");
    EXPECT_EQ(onOneLine("\xC2\xA0\xE2\x80\xA7\xC2" "\xE2\x80"), "\xC2\xA0\xE2\x80\xA7\xC2" "\xE2\x80");
}

TEST(Text, Utf8Validation) {
    EXPECT_TRUE(isValidUtf8("Grüße \xEF\xBF\xBD"));
    EXPECT_FALSE(isValidUtf8("a\xC3"));
    EXPECT_EQ(validUtf8("a\xC3" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(validUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(lowercased("ÄBC"), "äbc");
}

TEST(Text, Iso8601) {
    auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1797327005));
    EXPECT_EQ(iso8601(t), "2026-12-15T09:30:05Z");
}
