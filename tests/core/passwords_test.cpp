/*
 * Checks three parts of Passwords: the host key under which a site is stored, the generator, and
 * the import from CSV with its report. The generator is random, so its tests draw many times and
 * check properties that every result must have. Parser and report are compared with exact results,
 * down to the German wording.
 */
#include "core/passwords.h"

#include <gtest/gtest.h>

#include <set>

using namespace kv;

TEST(PasswordsNormalize, HostKeys) {
    struct Case {
        const char* site;
        const char* key;
    } cases[] = {
        {"example.com", "example.com"},
        {"https://WWW.Example.COM/login?x=1", "example.com"},
        {"  www.example.com\t", "example.com"},
        {"\u00a0\u2003Example.org\u3000", "example.org"},  // other Unicode spaces are trimmed too
        {"www.www.example.com", "www.example.com"},      // the prefix goes once
        {"http://sub.Example.com:8080/x", "sub.example.com"},
        {"example.com:8443", "example.com"},
        {"HTTPS://user:pw@Mail.Example.net/", "mail.example.net"},
        {"Bücher.DE", "xn--bcher-kva.de"},  // the ASCII form, as pages report their host
        {"", ""},
        {"exa mple.com", "exa mple.com"},  // no URL: the trimmed text itself
    };
    for (const auto& c : cases) EXPECT_EQ(Passwords::normalize(c.site), c.key) << c.site;
    // Line breaks are not trimmed.
    EXPECT_NE(Passwords::normalize("example.com\n"), "example.com");
}

TEST(PasswordsGenerate, LengthAlphabetAndGroups) {
    const std::string upper = "ABCDEFGHJKLMNPQRSTUVWXYZ", lower = "abcdefghijkmnopqrstuvwxyz", digits = "23456789",
                      symbols = "-_!?#%+=@";
    // 24 capitals, 25 small letters, 8 digits and 9 symbols make 66; I, O, l, 0 and 1 are left
    // out. A change to the generator's alphabet has to be repeated here.
    const std::string all = upper + lower + digits + symbols;
    ASSERT_EQ(all.size(), 66u);
    struct Case {
        int asked;
        std::size_t length;
    } cases[] = {{5, 12}, {0, 12}, {-3, 12}, {12, 12}, {20, 20}, {40, 40}};
    // Filled across all cases: six of them with 50 rounds give the 300 different passwords
    // expected at the end.
    std::set<std::string> seen;
    for (const auto& c : cases) {
        for (int round = 0; round < 50; ++round) {
            const std::string p = Passwords::generate(c.asked);
            // Anything below 12, even a negative number, is raised to 12; longer requests are met
            // exactly.
            ASSERT_EQ(p.size(), c.length) << c.asked;
            EXPECT_EQ(p.find_first_not_of(all), std::string::npos);
            EXPECT_NE(p.find_first_of(upper), std::string::npos);
            EXPECT_NE(p.find_first_of(lower), std::string::npos);
            EXPECT_NE(p.find_first_of(digits), std::string::npos);
            EXPECT_NE(p.find_first_of(symbols), std::string::npos);
            seen.insert(p);
        }
    }
    EXPECT_EQ(seen.size(), 300u);  // 300 draws, no repeats
}

TEST(PasswordsGenerate, RequiredCharactersLandAnywhere) {
    // The four group characters are drawn first; the shuffle must move them.
    std::set<char> firstCharacterKinds;
    for (int i = 0; i < 400; ++i) {
        char c = Passwords::generate(12)[0];
        // The cast keeps a negative char out of the character functions, for which it would be
        // undefined. Each kind is reduced to one sign, so the set can hold four at most.
        firstCharacterKinds.insert(std::isupper(static_cast<unsigned char>(c))   ? 'A'
                                   : std::islower(static_cast<unsigned char>(c)) ? 'a'
                                   : std::isdigit(static_cast<unsigned char>(c)) ? '2'
                                                                                 : '#');
    }
    // Without the shuffle the first character would come from the same group each time and the set
    // would hold one sign.
    EXPECT_EQ(firstCharacterKinds.size(), 4u);
}

// A quote switches quoting on or off even inside a field, so ab"c,d"e becomes abc,de. Within
// quotes a doubled quote stands for one, and commas and line breaks are plain text. A final line
// feed adds no empty row.
TEST(PasswordCSV, Parser) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
        bool unterminated = false;
    } cases[] = {
        {"plain", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"no final line feed", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"windows line ends", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"lone carriage return stays", "a\rb,c\n", {{"a\rb", "c"}}},
        {"quoted comma, line break, doubled quote", "\"x,y\ny \"\"q\"\"\",z\n", {{"x,y\ny \"q\"", "z"}}},
        {"quote in the middle of a field", "ab\"c,d\"e\n", {{"abc,de"}}},
        {"empty line in the middle", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"empty fields are kept", ",,\n", {{"", "", ""}}},
        {"fields are not trimmed", " a , b \n", {{" a ", " b "}}},
        {"quote at the very end", "a,\"b\"", {{"a", "b"}}},
        {"unterminated quote swallows the rest", "a,\"b\nc,d\n", {{"a", "b\nc,d\n"}}, true},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of what is expected, so the parser has to set it in both cases.
        bool unterminated = !c.unterminated;
        EXPECT_EQ(Passwords::parseCSV(c.text, &unterminated), c.rows) << c.name;
        EXPECT_EQ(unterminated, c.unterminated) << c.name;
    }
}

// The three numbers are new, updated and skipped entries. Skipped ones are mentioned only if there
// are some, and with nothing new or updated the hint replaces the counts, even for four skipped.
TEST(PasswordCSV, Report) {
    const std::string none =
        "Keine Passwörter gefunden – ist das der CSV-Export eines Browsers oder Passwort-Managers?";
    EXPECT_EQ(Passwords::importReport({3, 0, 0}), "3 neu, 0 aktualisiert");
    EXPECT_EQ(Passwords::importReport({0, 2, 1}), "0 neu, 2 aktualisiert, 1 übersprungen");
    EXPECT_EQ(Passwords::importReport({0, 0, 4}), none);
    EXPECT_EQ(Passwords::importReport({0, 0, 0}), none);
}

