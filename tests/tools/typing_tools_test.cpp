// type, fill_form and select_option on a real form, on screen and in the
// workshop: what the page holds afterwards, the script fallback for a field
// that swallows its keys, the payment refusal, and the report lines.
#include <gtest/gtest.h>

#include <regex>

#include "page_fixture.h"
#include "support/wait.h"

namespace kv {
namespace {

using test::PageTest;

// The controls differ in how they take text: Name starts filled, Karte declares a card number
// through autocomplete, Schlucker cancels each keydown so typed characters never arrive, Frei is
// editable content without a value, and Knopf is a focusable div that is no field. Submitting is
// cancelled and writes Name into the title instead, so a test can see the submit while the address
// stays the same. The list in window.changes keeps the value of Land at each change event.
constexpr const char* formPage = R"(<!doctype html><title>Formular</title><body style="margin:0;font:16px sans-serif">
<form id=f>
<p><input id=name name=name aria-label="Name" value="Alt"></p>
<p><input id=mail aria-label="E-Mail"></p>
<p><input id=karte aria-label="Karte" autocomplete="cc-number"></p>
<p><input id=schluck aria-label="Schlucker"></p>
<p><textarea id=notiz aria-label="Notiz"></textarea></p>
<p><div id=frei contenteditable aria-label="Frei" style="min-height:20px;border:1px solid"></div></p>
<p><div id=knopf role=button tabindex=0 aria-label="Knopf">Knopf</div></p>
<p><select id=land aria-label="Land"><option value="">–</option><option value="de">Deutschland</option>
<option value="dk">Dänemark</option><option value="at">Österreich</option></select></p>
<p><button id=senden>Senden</button></p>
</form>
<script>
f.addEventListener("submit", (e) => { e.preventDefault(); document.title = "Gesendet: " + f.name.value; });
schluck.addEventListener("keydown", (e) => e.preventDefault());
window.changes = [];
land.addEventListener("change", () => changes.push(land.value));
</script></body>)";

// Compared as the whole answer, so a refusal may not carry lines about fields typed before it.
constexpr const char* paymentRefusal =
    "Das ist ein Zahlungsfeld (Karte/IBAN/CVC). Zahlungsdaten trägt nur der Nutzer selbst ein – halte an und frag "
    "ihn.";
// Starts with a space because it is appended directly to the closing quote of „Getippt in …“.
constexpr const char* keysLost = " (Tastendrücke kamen nicht an – Text per Skript eingesetzt)";

// Tests open the form first, then look up element numbers, call a tool and read the page back by
// script. The page's state is thus checked apart from what the tool reports.
class TypingTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The route has to exist before openForm loads it, so it is registered here for each test.
        pages.serve("/formular", formPage);
    }

    // Opens the form and numbers its elements as a look would.
    Browser::TabPtr openForm(Where where) {
        auto tab = open("/formular", where);
        // read_page writes the numbers into data-kv, which number() reads later; without this call
        // there would be nothing to find. EXPECT is used because gtest's ASSERT returns without a
        // value and cannot stand in a function that returns a tab.
        EXPECT_FALSE(failed(call("read_page", {{"only_elements", true}}, session)));
        return tab;
    }

    // The element number the last snapshot gave the element with the id.
    static int number(const Browser::TabPtr& tab, const std::string& id) {
        // evaluate answers in JSON, so a number stored as text arrives with quotes around it: "7"
        // in quotes is parsed to the string 7 and then to the integer. The id is pasted into the
        // script as it is, so it must hold no quote.
        return std::stoi(Json::parse(evaluate(tab, "document.getElementById('" + id + "').dataset.kv")).get<std::string>());
    }

    // What the field holds: its value, or the text of editable content.
    static std::string content(const Browser::TabPtr& tab, const std::string& id) {
        // A contenteditable div has no value property, hence the switch to innerText.
        return Json::parse(evaluate(tab, "(() => { const e = document.getElementById('" + id +
                                             "'); return e.isContentEditable ? e.innerText : e.value; })()"))
            .get<std::string>();
    }

    // Takes the focus away first, so a following type call must bring it to the field itself.
    // Assigning by script fires no input or change event, and dumping the value as JSON turns it
    // into a quoted script literal, whatever quotes or line breaks it holds.
    static void setContent(const Browser::TabPtr& tab, const std::string& id, const std::string& value) {
        evaluate(tab, "(() => { const e = document.getElementById('" + id + "'); document.activeElement.blur(); " +
                          "if (e.isContentEditable) e.innerText = " + Json(value).dump() + "; else e.value = " +
                          Json(value).dump() + "; })()");
    }
};

// Each case presets a field, types into it by number and compares both the answer and the field.
// The cases share one tab, so setContent is what keeps them independent.
TEST_F(TypingTest, TypesIntoNumberedFieldsAndReadsThemBack) {
    auto tab = openForm(Where::mainWindow);
    struct Case {
        const char* id;
        std::string before;
        // Without clear the old content is replaced: "Alt" becomes "Müller". With clear false the
        // text is appended: "Alt" and " Neu" give "Alt Neu". The string "false" is not taken as
        // the boolean, so "Alt" is still replaced by "B". Empty text with clear false leaves
        // "Bleibt" as it was.
        Json args;  // besides element
        std::string after;
        // Expected after the closing quote of the label; empty means the keys arrived and no
        // script was needed.
        std::string note;
    } cases[] = {
        {"name", "Alt", {{"text", "Müller"}}, "Müller", ""},
        {"name", "Alt", {{"text", " Neu"}, {"clear", false}}, "Alt Neu", ""},
        {"name", "Alt", {{"text", "B"}, {"clear", "false"}}, "B", ""},
        {"name", "Bleibt", {{"text", ""}, {"clear", false}}, "Bleibt", ""},
        {"name", " ", {{"text", "Zoë 👍🏽"}}, "Zoë 👍🏽", ""},
        {"notiz", "", {{"text", "Eine Notiz"}}, "Eine Notiz", ""},
        {"frei", "weg", {{"text", "Frei getippt"}}, "Frei getippt", ""},
        {"schluck", "", {{"text", "Hallo"}}, "Hallo", keysLost},
        {"schluck", "Alt", {{"text", "X"}, {"clear", false}}, "AltX", keysLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.args.dump());
        setContent(tab, c.id, c.before);
        // Taken after the preset and before the call, so the difference belongs to this one type
        // call.
        const auto clicks = tab->agentClicks.get();
        Json args = c.args;
        args["element"] = number(tab, c.id);
        auto r = call("type", args, session);
        // Stops the test here, since the lines below index into the content of a successful
        // answer.
        ASSERT_FALSE(failed(r)) << r.dump();
        ASSERT_EQ(r["content"].size(), 1u) << "no look without Enter";
        EXPECT_TRUE(text(r).starts_with("Getippt in „")) << text(r);
        // With an empty note the closing quote must be the very last character, which also rules
        // out an unexpected fallback note.
        EXPECT_TRUE(text(r).ends_with("“" + c.note)) << text(r);
        EXPECT_EQ(content(tab, c.id), c.after);
        // One click per call, also when the text is empty or ends up being set by script.
        EXPECT_EQ(tab->agentClicks.get(), clicks + 1);
    }
    // The label comes from the element; a number may come as text.
    setContent(tab, "name", "");
    // The number is passed in brackets, the way answers print it, and must lead to the same
    // element as the bare integer.
    auto r = call("type", {{"element", "[" + std::to_string(number(tab, "name")) + "]"}, {"text", "Eva"}}, session);
    EXPECT_EQ(text(r), "Getippt in „Name“");
    // Something that is no field and ignores the keys.
    const int knopf = number(tab, "knopf");
    // The answer keeps its usual opening and puts the reason in brackets behind it, so the caller
    // learns that nothing was typed.
    EXPECT_EQ(text(call("type", {{"element", knopf}, {"text", "Hi"}}, session)),
              "Getippt in „Knopf“ (Tippen kam nicht an: FEHLER: [" + std::to_string(knopf) + "] ist kein Eingabefeld.)");
    // A number no element carries is the targeting's error.
    auto gone = call("type", {{"element", 999}, {"text", "x"}}, session);
    // The form has about a dozen elements, so 999 is certain to be free.
    EXPECT_TRUE(failed(gone));
    EXPECT_EQ(text(gone), "Element [999] nicht gefunden – Seite hat sich geändert, look oder read_page neu aufrufen.");
}

TEST_F(TypingTest, TheFocusedFieldAndEnter) {
    auto tab = openForm(Where::mainWindow);
    // Null stands for leaving the argument out altogether; "abc" and true are sent but give no
    // number, and all three must fall back to the focused field.
    for (const Json& element : {Json(nullptr), Json("abc"), Json(true)}) {
        SCOPED_TRACE(element.dump());
        // The caret goes behind the third character, the end of "Alt", so a typed X gives "AltX".
        // A caret elsewhere would change the expected result.
        evaluate(tab, "mail.value = 'Alt'; mail.focus(); mail.setSelectionRange(3, 3)");
        const auto clicks = tab->agentClicks.get();
        Json args = {{"text", "X"}, {"clear", true}};
        if (!element.is_null()) args["element"] = element;
        auto r = call("type", args, session);
        ASSERT_EQ(r["content"].size(), 1u);
        EXPECT_EQ(text(r), "Getippt in das fokussierte Feld");
        EXPECT_EQ(content(tab, "mail"), "AltX") << "no emptying without an element";
        // A click could move the caret or the focus, so typing into the focused field must do
        // without one.
        EXPECT_EQ(tab->agentClicks.get(), clicks);
    }
    setContent(tab, "name", "");
    // The single content item shows that look false is honoured after Enter. The answer then adds
    // title and address: the submit handler has set the title to "Gesendet: Eva", and the address
    // is unchanged because the handler cancels the navigation.
    auto sent = call("type", {{"element", number(tab, "name")}, {"text", "Eva"}, {"submit", true}, {"look", false}}, session);
    ASSERT_EQ(sent["content"].size(), 1u);
    EXPECT_EQ(text(sent), "Getippt in „Name“ und Enter gedrückt – Jetzt: Gesendet: Eva – " + pages.url("/formular"));
}

TEST_F(TypingTest, PaymentFieldsAreRefusedBeforeAnythingHappens) {
    auto tab = openForm(Where::mainWindow);
    const int karte = number(tab, "karte");
    const auto clicks = tab->agentClicks.get();
    // The number as integer and as text must both run into the check; a text form that slipped
    // past it would type into the card field.
    for (const Json& element : {Json(karte), Json(std::to_string(karte))}) {
        auto r = call("type", {{"element", element}, {"text", "4111111111111111"}}, session);
        EXPECT_TRUE(failed(r));
        EXPECT_EQ(text(r), paymentRefusal);
    }
    // The check has to come before the click that focuses a field. evaluate returns JSON text,
    // hence the comparison with the string "false".
    EXPECT_EQ(evaluate(tab, "document.activeElement === karte"), "false") << "not even clicked";
    EXPECT_EQ(tab->agentClicks.get(), clicks);
    // The focused field is checked just as well.
    evaluate(tab, "karte.focus()");
    // No element is given here, so the refusal must come from examining the field that has the
    // focus.
    auto focused = call("type", {{"text", "4111"}}, session);
    EXPECT_EQ(text(focused), paymentRefusal);
    // A form stops at the payment field; what came before stays typed.
    setContent(tab, "name", "");
    // The payment field stands in the middle on purpose: Name before it is typed, Mail behind it
    // is never reached. The entries are thus worked through in order and not checked together
    // beforehand.
    auto form = call("fill_form",
                     {{"fields", {{{"element", number(tab, "name")}, {"text", "Anna"}},
                                  {{"element", karte}, {"text", "4111"}},
                                  {{"element", number(tab, "mail")}, {"text", "nie"}}}}},
                     session);
    EXPECT_TRUE(failed(form));
    EXPECT_EQ(text(form), paymentRefusal);
    EXPECT_EQ(content(tab, "karte"), "");
    EXPECT_EQ(content(tab, "name"), "Anna");
    EXPECT_EQ(content(tab, "mail"), "");
}

TEST_F(TypingTest, FillFormTypesEveryEntrySendsAndLooks) {
    auto tab = openForm(Where::mainWindow);
    // The second entry has no element. It is skipped without a line in the answer and without
    // stopping the entries behind it.
    auto r = call("fill_form",
                  {{"fields", {{{"element", number(tab, "name")}, {"text", "Anna"}},
                               {{"text", "ohne Nummer"}},
                               {{"element", number(tab, "schluck")}, {"text", "Hallo"}},
                               {{"element", number(tab, "mail")}, {"text", "a@b.de"}}}},
                   {"submit_element", number(tab, "senden")},
                   {"look", false}},
                  session);
    ASSERT_FALSE(failed(r)) << r.dump();
    // Three items mean that a look was added to the text; a plain type answer has one.
    ASSERT_EQ(r["content"].size(), 3u) << "a look whatever the flag says";
    // One line per typed field in the order of the list, with the fallback note on the line of the
    // field it concerns, and the submit line last.
    EXPECT_EQ(text(r), std::string("Getippt in „Name“\nGetippt in „Schlucker“") + keysLost +
                           "\nGetippt in „E-Mail“\nAbgeschickt über „Senden“");
    EXPECT_EQ(r["content"][1]["type"], "image");
    EXPECT_EQ(content(tab, "name"), "Anna");
    EXPECT_EQ(content(tab, "mail"), "a@b.de");
    // The title comes from the submit handler, so it proves that the form was really sent, and
    // after Name had been filled.
    EXPECT_EQ(tab->title.get(), "Gesendet: Anna");

    // A list with an entry that is no object counts as missing.
    auto none = call("fill_form", {{"fields", {{{"element", number(tab, "name")}, {"text", "Nein"}}, "Text"}}}, session);
    // The look still comes although nothing was typed. Even the valid first entry is dropped,
    // which is why Name keeps "Anna" and does not turn into "Nein".
    ASSERT_EQ(none["content"].size(), 3u);
    EXPECT_EQ(text(none), "");
    EXPECT_EQ(content(tab, "name"), "Anna");
}

TEST_F(TypingTest, SelectOptionChoosesByValueOrText) {
    auto tab = openForm(Where::workshop);
    const int land = number(tab, "land");
    // The cases cover a match by option value, by text regardless of case including the umlaut,
    // and by part of the text: "deutsch" finds "Deutschland". A value that is a number and not a
    // string ends at the empty option.
    struct Case {
        Json args;
        std::string answer;
        std::string value;
    } cases[] = {
        {{{"element", land}, {"value", "dk"}}, "Gewählt: Dänemark", "dk"},
        {{{"element", "[" + std::to_string(land) + "]"}, {"value", "ÖSTERREICH"}}, "Gewählt: Österreich", "at"},
        {{{"element", land}, {"value", "deutsch"}}, "Gewählt: Deutschland", "de"},
        {{{"element", land}, {"value", 5}}, "Gewählt: –", ""},
    };
    for (const auto& c : cases) {
        auto r = call("select_option", c.args, session);
        EXPECT_FALSE(failed(r)) << c.args.dump();
        ASSERT_EQ(r["content"].size(), 1u) << "never a look";
        EXPECT_EQ(text(r), c.answer);
        EXPECT_EQ(Json::parse(evaluate(tab, "land.value")), c.value);
    }
    // One change event per choice, in the order of the cases, so the page notices a selection made
    // by the tool. Reordering the cases changes this list.
    EXPECT_EQ(evaluate(tab, "changes"), R"(["dk","at","de",""])");

    const std::string missing = "Elementnummer fehlt – erst look aufrufen.";
    const std::string name = std::to_string(number(tab, "name"));
    // An element that is absent, no number, or too large for an integer like 1e300 counts as
    // missing. An unknown number is reported even without a value, and a failed search lists the
    // texts of the options to choose from.
    struct Failure {
        Json args;
        std::string message;
    } failures[] = {
        {{{"value", "dk"}}, missing},
        {{{"element", "abc"}}, missing},
        {{{"element", 1e300}}, missing},
        {{{"element", number(tab, "name")}, {"value", "dk"}}, "FEHLER: [" + name + "] ist keine Auswahlliste."},
        {{{"element", land}, {"value", "Schweiz"}},
         "FEHLER: Option nicht gefunden. Vorhanden: – | Deutschland | Dänemark | Österreich"},
        {{{"element", 999}}, "FEHLER: Element [999] nicht gefunden – Seite hat sich geändert, read_page neu aufrufen."},
    };
    for (const auto& f : failures) {
        auto r = call("select_option", f.args, session);
        EXPECT_TRUE(failed(r)) << f.args.dump();
        EXPECT_EQ(text(r), f.message);
    }
    EXPECT_EQ(content(tab, "name"), "Alt");
    // The last successful case chose the empty option, and none of the failures may have moved the
    // selection since.
    EXPECT_EQ(Json::parse(evaluate(tab, "land.value")), "");
}

TEST_F(TypingTest, TypesInTheWorkshopForABackgroundConversation) {
    auto tab = openForm(Where::workshop);
    // Secures the premise: with a selected tab the test would say nothing about typing in the
    // background.
    ASSERT_FALSE(browser().selectedID.get());
    auto r = call("type", {{"element", number(tab, "name")}, {"text", "Im Hintergrund"}}, session);
    EXPECT_EQ(text(r), "Getippt in „Name“");
    EXPECT_EQ(content(tab, "name"), "Im Hintergrund");
    // The script fallback has to work here as well, not just the key presses.
    auto swallowed = call("type", {{"element", number(tab, "schluck")}, {"text", "Hallo"}}, session);
    EXPECT_EQ(text(swallowed), std::string("Getippt in „Schlucker“") + keysLost);
    EXPECT_EQ(content(tab, "schluck"), "Hallo");
}

TEST_F(TypingTest, TypingStopsWhenThePageLeavesForAnotherSite) {
    // The page on one site sends itself to another after the third key; the
    // other site waits with a focused field and writes down every key and
    // value it gets.
    test::HttpServer other("127.0.0.2");
    // The keydown listener captures on the window and so sees keys wherever the focus is. The
    // input listener would also record text that arrives without a key press.
    other.serve("/fremd", "<!doctype html><title>Fremd</title><input id=f autofocus><script>window.log = [];"
                          "addEventListener('keydown', e => log.push(e.key), true);"
                          "f.addEventListener('input', () => log.push('v=' + f.value));</script>");
    pages.serve("/geht", "<!doctype html><title>Geht</title><input id=feld aria-label=Feld autofocus><script>"
                         "window.log = []; feld.addEventListener('keydown', e => { log.push(e.key);"
                         "  if (log.length === 3) location.href = '" + other.url("/fremd") + "'; });</script>");
    // A search field that writes what is typed into the address stays put.
    pages.serve("/suche", "<!doctype html><title>Suche</title><input id=feld aria-label=Suche autofocus><script>"
                          "feld.addEventListener('input', () => history.replaceState(null, '', '?q=' + feld.value));"
                          "</script>");
    // Ten letters, a hyphen and six more make 17 characters, the total the answer must name.
    // Changing the text means changing the pattern and the upper bound below.
    const std::string secret = "abcdefghij-GEHEIM";
    // Typing by number clicks the field first, typing without one relies on autofocus; both must
    // notice the change of site.
    for (const bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "numbered field" : "focused field");
        auto tab = open("/geht", Where::mainWindow);
        Json args = {{"text", secret}};
        if (numbered) {
            ASSERT_FALSE(failed(call("read_page", {{"only_elements", true}}, session)));
            args["element"] = number(tab, "feld");
        }
        auto r = call("type", args, session);
        EXPECT_TRUE(failed(r));
        // The page sends itself away in a task after the third key: a fourth
        // may still reach it on a busy machine, never the other site.
        std::smatch typed;
        // Kept in a named variable because the match results point into this string and are read
        // after the match.
        const std::string answer = text(r);
        ASSERT_TRUE(std::regex_match(answer, typed, std::regex("Die Seite hat gewechselt – Eintippen nach (\\d+) von 17 "
                                                              "Zeichen abgebrochen\\.")))
            << answer;
        // The third key triggers the move, so at least three were typed; fewer than 17 shows that
        // the rest was held back.
        EXPECT_GE(std::stoi(typed[1]), 3);
        EXPECT_LT(std::stoi(typed[1]), 17);
        // Without waiting for the arrival, the script below could still run on the first page,
        // whose log holds the keys typed there.
        ASSERT_TRUE(test::waitUntil([&] { return tab->title.get() == "Fremd" && !tab->isLoading.get(); }));
        EXPECT_EQ(Json::parse(evaluate(tab, "log")), Json::array()) << "a key reached the other site";
        EXPECT_EQ(Json::parse(evaluate(tab, "f.value")), "");

        // The counterpart: this page changes its address at each input but stays the same
        // document, so typing must run to the end.
        tab = open("/suche", Where::mainWindow);
        args = {{"text", "Kalvorine Browser"}};
        if (numbered) {
            ASSERT_FALSE(failed(call("read_page", {{"only_elements", true}}, session)));
            args["element"] = number(tab, "feld");
        }
        r = call("type", args, session);
        EXPECT_FALSE(failed(r)) << text(r);
        EXPECT_EQ(content(tab, "feld"), "Kalvorine Browser");
    }
}

}  // namespace
}  // namespace kv
