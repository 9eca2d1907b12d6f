/*
 * Checks cutForView against two limits: viewCharacters whole characters, and four times that
 * number in bytes. A text within both comes back unchanged; a longer one keeps its start and gains
 * an ellipsis. The samples range from one-byte letters to an 18-byte family joined from several
 * code points, so counting bytes or code points instead of visible characters would fail.
 */
#include "base/view_cut.h"

#include <gtest/gtest.h>

#include "base/text.h"

using namespace kv;

namespace {

std::string times(std::size_t n, std::string_view piece) {
    std::string out;
    out.reserve(n * piece.size());
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

const std::string ue = "\xC3\xBC";                   // ü
const std::string ueDecomposed = "u\xCC\x88";        // u + combining diaeresis
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 18 bytes

}  // namespace

TEST(ViewCut, ATextWithinTheBoundStaysWhole) {
    for (const std::string& text : {std::string(), std::string("https://example.org/"), times(viewCharacters, "a"),
                                    times(viewCharacters, ue), times(viewCharacters, ueDecomposed)})
        EXPECT_EQ(cutForView(text), text) << text.size();
}

TEST(ViewCut, ALongerTextShowsItsStartInWholeCharacters) {
    struct Case {
        std::string name, text, start;
    };
    const std::size_t n = viewCharacters;
    const Case cases[] = {
        {"ASCII, a megabyte", times(1 << 20, "a"), times(n, "a")},
        {"one character more", times(n + 1, ue), times(n, ue)},
        {"200,000 ü", "http://h/x?" + times(200000, ue), "http://h/x?" + times(n - 11, ue)},
        {"decomposed, never split", times(n + 1, ueDecomposed), times(n, ueDecomposed)},
        // Characters of many bytes: as many whole ones as the bytes allow.
        {"families", times(2000, family), times(4 * n / family.size(), family)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cutForView(c.text), c.start + "…");
    }
}

// Here the byte limit falls inside a single character, so the cut may split that character but not
// a code point.
TEST(ViewCut, OneEndlessCharacterIsCutBetweenTwoCodePoints) {
    const std::string text = "a" + times(100000, "\xCC\x88");
    const std::string cut = cutForView(text);
    ASSERT_TRUE(cut.ends_with("…"));
    const std::string start = cut.substr(0, cut.size() - std::string("…").size());
    EXPECT_TRUE(isValidUtf8(start));
    EXPECT_LE(start.size(), 4 * viewCharacters);
    // One byte for "a" and two for each mark make every whole length odd, while the limit is even:
    // the longest fit is one byte below it.
    EXPECT_GE(start.size(), 4 * viewCharacters - 2);
    EXPECT_TRUE(text.starts_with(start));
}
