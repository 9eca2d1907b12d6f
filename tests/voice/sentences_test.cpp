// Cutting streamed answer text into sentences and cleaning a sentence for speech.
#include <gtest/gtest.h>

#include "voice/sentences.h"

using namespace kv;

namespace {

// One streamed text with the sentences expected from it, in order, and what must stay waiting.
// Sentences keep their closing blank or line feed, so joined together with the rest they give the
// text again and nothing is lost.
struct CutCase {
    const char* text;
    std::vector<std::string> sentences;
    const char* rest;
};

class Cutting : public testing::TestWithParam<CutCase> {};

// cutFirst() takes one sentence off the front of the string it is given and returns nothing once
// no complete one is left. Calling it until then is how a piece holding several sentences is
// emptied.
TEST_P(Cutting, CutsCompleteSentencesOnly) {
    const auto& c = GetParam();
    std::string pending = c.text;
    std::vector<std::string> cut;
    while (auto s = sentences::cutFirst(pending)) cut.push_back(*s);
    EXPECT_EQ(cut, c.sentences);
    EXPECT_EQ(pending, c.rest);
}

// A line feed ends a sentence by itself. A mark needs a blank and then more text: "Hallo Welt. "
// is cut only because "Wie" follows. In "Wirklich?! Ja" the question mark is followed by another
// mark, so the cut comes after the exclamation mark. A colon counts as a mark too.
INSTANTIATE_TEST_SUITE_P(
    Sentences, Cutting,
    testing::Values(CutCase{"Hallo Welt. Wie geht", {"Hallo Welt. "}, "Wie geht"},
                    CutCase{"Fertig.", {}, "Fertig."},                          // more may follow the mark
                    CutCase{"Fertig. ", {}, "Fertig. "},                        // one blank after it: still waiting
                    CutCase{"Fertig.\n", {"Fertig.\n"}, ""},                    // a line feed at the end counts
                    CutCase{"Es kostet 3.50 Euro", {}, "Es kostet 3.50 Euro"},  // decimal point
                    CutCase{"Zeile eins\nZeile zwei", {"Zeile eins\n"}, "Zeile zwei"},
                    CutCase{"\n\nText", {"\n", "\n"}, "Text"},
                    CutCase{"Wirklich?! Ja", {"Wirklich?! "}, "Ja"},
                    CutCase{"Achtung: los", {"Achtung: "}, "los"},
                    CutCase{"Ja.\u00a0Nein", {"Ja.\u00a0"}, "Nein"},  // a Unicode space ends it too
                    CutCase{"Eins. Zwei! Drei? Vier", {"Eins. ", "Zwei! ", "Drei? "}, "Vier"},
                    CutCase{"1.\nText", {"1.\n"}, "Text"}));

// An empty optional means that the sentence is not spoken at all, which differs from speaking an
// empty text.
struct CleanCase {
    const char* sentence;
    std::optional<std::string> spoken;
};

class Cleaning : public testing::TestWithParam<CleanCase> {};

// The sentence is printed on failure because the generated case names are only numbers.
TEST_P(Cleaning, SpeaksWhatAListenerNeeds) {
    EXPECT_EQ(sentences::speakable(GetParam().sentence), GetParam().spoken) << GetParam().sentence;
}

// Table rows, code fences and rules are dropped whole, while markup inside a sentence loses only
// its signs. Signs become a blank and a word, so "5€" gives "5 Euro". A removed address leaves the
// blanks on both sides, hence the two in "Siehe  dort." The length is judged after cleaning: "*a*"
// shrinks to one character and is dropped, while "1." has two and stays.
INSTANTIATE_TEST_SUITE_P(
    Sentences, Cleaning,
    testing::Values(CleanCase{" \n ", std::nullopt}, CleanCase{"| Preis | 5 € |", std::nullopt},
                    CleanCase{"```cpp", std::nullopt}, CleanCase{"---", std::nullopt},
                    CleanCase{"  Hallo Welt.\n", "Hallo Welt."},
                    CleanCase{"Lies [die Anleitung](https://example.org/a) zuerst.", "Lies die Anleitung zuerst."},
                    CleanCase{"Siehe https://example.org/x?y=1 dort.", "Siehe  dort."},
                    CleanCase{"**Fett** und `Code` und _schräg_", "Fett und Code und schräg"},
                    CleanCase{"## Überschrift", "Überschrift"}, CleanCase{"> Zitat", "Zitat"},
                    CleanCase{"- Punkt eins", "Punkt eins"}, CleanCase{"  • Punkt zwei", "Punkt zwei"},
                    CleanCase{"Nur 5€ heute", "Nur 5 Euro heute"}, CleanCase{"50% mehr", "50 Prozent mehr"},
                    CleanCase{"1.", "1."},                      // a list number is spoken
                    CleanCase{"*a*", std::nullopt},             // one character left
                    CleanCase{"-", std::nullopt},               // a bare bullet
                    CleanCase{"Text\u00a0-\u00a0mehr", "Text\u00a0-\u00a0mehr"},  // a dash inside stays
                    CleanCase{"\u00a0- Punkt", "Punkt"}));      // Unicode space before the bullet

}  // namespace
