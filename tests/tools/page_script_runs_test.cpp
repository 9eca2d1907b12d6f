// The page scripts at work in a real page: what each changes in the document
// and what it answers, with its text arguments arriving unchanged.
#include <gtest/gtest.h>

#include "base/text.h"
#include "mcp/tool_results.h"
#include "page_fixture.h"
#include "support/wait.h"
#include "tools/js.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/script_runner.h"

namespace kv {
namespace {

using test::PageTest;

// Runs page scripts directly, without the tool call around them. Element numbers in the tests are
// those handed out by the snapshot openPage takes, so they hold for the page opened last. A second
// openPage in the same test loads into the same tab, and everything the earlier page recorded,
// such as window.seen, is gone.
class PageScriptRunTest : public PageTest {
protected:
    // Opens the page off screen and numbers its elements.
    Browser::TabPtr openPage(const std::string& html) {
        // Static, so the count runs on across tests and no path is served twice. The wait below
        // relies on this: the address of the previous page can never pass for the new one.
        static int pageNumber = 0;
        const std::string path = "/seite" + std::to_string(++pageNumber);
        pages.serve(path, html);
        if (!tab_) {
            tab_ = open(path, Where::workshop);
        } else {
            // Both conditions of the wait are needed: right after load the tab may still show the
            // old page, which is not loading, and the new address alone does not mean that the
            // document is complete.
            tab_->load(pages.url(path));
            EXPECT_TRUE(test::waitUntil(
                [&] { return tab_->url.get() == pages.url(path) && !webkit_web_view_is_loading(tab_->webView()); }));
        }
        // Must come after the load, because the numbers are attributes on the elements of this
        // document. Without it the scripts would find no element by number.
        snapshot = run(JS::snapshot(0));
        return tab_;
    }
    std::string run(JS::Script script) { return runSync(Tools::js(tab_, std::move(script))); }
    Json runJson(JS::Script script) { return runSync(Tools::json(tab_, std::move(script))); }
    std::string page(const std::string& expression) { return evaluate(tab_, expression); }

    Browser::TabPtr tab_;
    std::string snapshot;
};

// The listeners sit on the window in the capture phase, so they see the events of every field.
// Each entry is the kind, then the name or else the tag, then any typed data, as in
// "input:name:Bea" or "submit:FORM". Submitting is prevented, as it would load another page and
// lose the record. The blanks around Dänemark check that labels are trimmed.
constexpr const char* fieldsPage = R"(<!doctype html><title>Felder</title>
<form id=f><input name=name value="Anna"><textarea></textarea>
<select><option value=de>Deutschland</option><option value=dk> Dänemark </option></select></form>
<div contenteditable>alt</div><div role=button>Knopf</div>
<script>
window.seen = [];
for (const kind of ["input", "change", "keydown", "submit"])
  addEventListener(kind, (e) => { seen.push(kind + ":" + (e.target.getAttribute("name") || e.target.tagName) + (e.data ? ":" + e.data : ""));
                                  if (kind === "submit") e.preventDefault(); }, true);
</script>)";

// The steps build on one another: each answer quotes the field's label as it was before typing,
// which for the first input is the value left by the step before.
TEST_F(PageScriptRunTest, TypingAndChoosing) {
    openPage(fieldsPage);
    // 1 input, 2 textarea, 3 select, 4 editable, 5 role button
    const std::string odd = "Zitat \"x\" \\ Backslash\nZeile 2 </script> ${x} 😀 ß";
    // The third argument says whether the old text is replaced. With false the text is added
    // behind it, so the field then holds "Anna" followed by the odd text; the fourth argument
    // submits the form.
    EXPECT_EQ(run(JS::type(1, odd, false, false)), "Eingetippt in \"Anna\"");
    EXPECT_EQ(run(JS::value(1)), "Anna" + std::string(odd).replace(odd.find('\n'), 1, ""));  // an input drops line breaks
    EXPECT_EQ(run(JS::type(2, odd, true, false)), "Eingetippt in \"TEXTAREA\"");
    EXPECT_EQ(run(JS::value(2)), odd);
    // The ring may already be gone when we look on a busy machine: record it as it comes.
    page("window.ringSeen = false; new MutationObserver(() => { if (document.querySelector("
         "'div[style*=\"2147483647\"]')) ringSeen = true; }).observe(document.documentElement, {childList: true}); 0");
    EXPECT_EQ(run(JS::type(1, "Bea", true, true)), "Eingetippt in \"Anna" + std::string(odd).replace(odd.find('\n'), 1, "") + "\" und abgeschickt");
    EXPECT_EQ(run(JS::value(1)), "Bea");
    // Only the last four entries belong to this call, since the earlier typing was recorded too.
    // The order matters: the page hears of the new value before the Enter key and the submit.
    EXPECT_EQ(page("seen.slice(-4).join('|')"), "\"input:name:Bea|change:name|keydown:name|submit:FORM\"");
    // The highlight ring stands round the field for a moment, then goes.
    EXPECT_EQ(page("ringSeen"), "true");
    EXPECT_TRUE(test::waitUntil([&] { return page("document.querySelectorAll('div[style*=\"2147483647\"]').length") == "0"; },
                                std::chrono::seconds(5)));

    // An editable element has no value attribute to go by: its text serves both as the label in
    // the answer and as the value read back.
    EXPECT_EQ(run(JS::type(4, "neu", true, false)), "Eingetippt in \"alt\"");
    EXPECT_EQ(run(JS::value(4)), "neu");
    EXPECT_EQ(run(JS::type(5, "x", false, false)), "FEHLER: [5] ist kein Eingabefeld.");
    EXPECT_EQ(run(JS::type(99, "x", false, false)),
              "FEHLER: Element [99] nicht gefunden – Seite hat sich geändert, read_page neu aufrufen.");
    // Reading an unknown number gives empty text, where typing into one gives an error sentence.
    EXPECT_EQ(run(JS::value(99)), "");

    // The rows run in order on one list that starts at "de". They match by the start of a label,
    // by a label in other case and by the option's value. The last one matches nothing and must
    // leave the "dk" of the row before selected.
    struct Choice {
        std::string wanted;
        std::string answer;
        std::string value;
    } choices[] = {
        {"dä", "Gewählt: Dänemark", "\"dk\""},
        {"DEUTSCHLAND", "Gewählt: Deutschland", "\"de\""},
        {"dk", "Gewählt: Dänemark", "\"dk\""},
        {"Schweden", "FEHLER: Option nicht gefunden. Vorhanden: Deutschland | Dänemark", "\"dk\""},
    };
    for (const auto& c : choices) {
        EXPECT_EQ(run(JS::select(3, c.wanted)), c.answer) << c.wanted;
        EXPECT_EQ(page("document.querySelector('select').value"), c.value) << c.wanted;
    }
    EXPECT_EQ(run(JS::select(1, "x")), "FEHLER: [1] ist keine Auswahlliste.");
    EXPECT_EQ(page("seen.slice(-2).join('|')"), "\"input:SELECT|change:SELECT\"");
}

TEST_F(PageScriptRunTest, PaymentFields) {
    openPage(R"(<title>Kasse</title>
<input autocomplete="CC-Number"><input name=iban><label for=g>Gültig bis</label><input id=g>
<input placeholder="Sicherheitscode"><input aria-label="Prüfnummer"><input data-testid=security-code>
<input name=vorname id=plain><input autocomplete=email>)");
    // One entry per field in page order, so number n is at n - 1. The first six each give
    // themselves away by a different hint: autocomplete in mixed case, name, label, placeholder,
    // aria-label and test id. The last two are ordinary fields that must not be taken for payment.
    const std::string expected[] = {"true", "true", "true", "true", "true", "true", "false", "false"};
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(run(JS::isPayment(n)), expected[n - 1]) << n;
    EXPECT_EQ(run(JS::isPayment(99)), "false");
    EXPECT_EQ(run(JS::isPayment(std::nullopt)), "false");  // the body has the focus
    page("document.getElementById('g').focus()");
    // Without a number the question is about the focused element, so the same call changes its
    // answer once the field labelled "Gültig bis" has the focus.
    EXPECT_EQ(run(JS::isPayment(std::nullopt)), "true");
}

TEST_F(PageScriptRunTest, HoverContainsAndFindText) {
    openPage(R"(<title>Text</title><style>body{margin:0}</style>
<p id=a style="margin:0;height:30px">Der Preis ist hoch.</p><p>Preis und PREIS</p>
<p style="display:none">preis versteckt</p><script>var preis = 1;</script><p>noch ein preis</p>
<div style="height:3000px"></div><p>İstanbul Preis</p>
<script>window.seen = []; for (const k of ["pointerover","pointerenter","mouseover","mouseenter","mousemove"])
document.getElementById("a").addEventListener(k, (e) => seen.push(k + ":" + e.clientX + "," + e.clientY + ":" + e.bubbles));</script>)");
    // With the body's margin at 0 the first paragraph covers y from 0 to 30, so the point (5, 10)
    // lies in it. The answer is the tag of the element hit.
    EXPECT_EQ(run(JS::hover(5, 10)), "P");
    // The two enter events must not bubble, as with a real mouse; the page therefore listens on
    // the paragraph itself. Each event also carries the point it was asked for.
    EXPECT_EQ(page("seen.join('|')"),
              "\"pointerover:5,10:true|pointerenter:5,10:false|mouseover:5,10:true|mouseenter:5,10:false|mousemove:5,10:true\"");
    EXPECT_EQ(run(JS::hover(-50, -50)), "nichts");

    EXPECT_EQ(run(JS::contains("PREIS IST")), "true");
    EXPECT_EQ(run(JS::contains("Preisschild")), "false");

    auto found = runJson(JS::findText("preis"));
    // The four are "Der Preis ist hoch.", "Preis und PREIS" counted once, "noch ein preis" and
    // "İstanbul Preis".
    EXPECT_EQ(found["hits"], 4);  // a node with it twice counts once; hidden ones and scripts not at all
    EXPECT_EQ(found["context"], "Der Preis ist hoch.");
    // The first hit is left selected, in the page's spelling and not in that of the search.
    EXPECT_EQ(page("getSelection().toString()"), "\"Preis\"");
    EXPECT_GT(found["w"].get<double>(), 0);
    EXPECT_EQ(runJson(JS::findText("gibt es nicht")), (Json{{"hits", 0}}));
    // A match whose lower case is longer than the text stays inside its node.
    found = runJson(JS::findText("i̇stanbul"));
    // İ is one code unit but becomes two in lower case, so the lowered "İstanbul Preis" has 15
    // units against 14 in the node. An end offset taken from the lowered text can lie beyond the
    // match.
    EXPECT_EQ(found["hits"], 1);
}

TEST_F(PageScriptRunTest, Links) {
    std::string html = "<title>Links</title><a href='/eins'>  Eins \n erste </a><a href='/eins'>Eins doppelt</a>"
                       "<a href='mailto:x@y'>Post</a><a href='/zwei' aria-label='Zwei'></a><a href='/drei'></a>"
                       "<a href='javascript:void 0'>Skript</a><a>ohne</a>";
    for (int i = 0; i < 160; ++i) html += "<a href='/viele/" + std::to_string(i) + "'>Viele " + std::to_string(i) + "</a>";
    openPage(html);
    auto lines = splitKeepingEmpty(run(JS::links("")), '\n');
    // The second link to /eins, the mail and script links and the anchor without an address drop
    // out. That leaves 3 + 160 = 163 links, cut to 150, so the list ends with "Viele 146".
    ASSERT_EQ(lines.size(), 150u);
    EXPECT_EQ(lines[0], "- [Eins erste](" + pages.url("/eins") + ")");
    EXPECT_EQ(lines[1], "- [Zwei](" + pages.url("/zwei") + ")");
    // A link with neither text nor aria-label is named by its address.
    EXPECT_EQ(lines[2], "- [" + pages.url("/drei") + "](" + pages.url("/drei") + ")");
    EXPECT_EQ(lines[3], "- [Viele 0](" + pages.url("/viele/0") + ")");
    // The filter ignores case and works before the cut: "Viele 150" to "Viele 159" are not among
    // the first 150 links, yet they are found here together with "Viele 15".
    EXPECT_EQ(run(JS::links("VIELE 15")), "- [Viele 15](" + pages.url("/viele/15") + ")\n- [Viele 150](" +
                                              pages.url("/viele/150") + ")\n- [Viele 151](" + pages.url("/viele/151") +
                                              ")\n- [Viele 152](" + pages.url("/viele/152") + ")\n- [Viele 153](" +
                                              pages.url("/viele/153") + ")\n- [Viele 154](" + pages.url("/viele/154") +
                                              ")\n- [Viele 155](" + pages.url("/viele/155") + ")\n- [Viele 156](" +
                                              pages.url("/viele/156") + ")\n- [Viele 157](" + pages.url("/viele/157") +
                                              ")\n- [Viele 158](" + pages.url("/viele/158") + ")\n- [Viele 159](" +
                                              pages.url("/viele/159") + ")");
    // The label "Zwei" has no slash, so this match comes from the address.
    EXPECT_EQ(run(JS::links("/zwei")), "- [Zwei](" + pages.url("/zwei") + ")");
    EXPECT_EQ(run(JS::links("nirgends")), "Keine Links gefunden.");
}

TEST_F(PageScriptRunTest, LoginFields) {
    // Lists the marks that the search for login fields leaves in the document, as id=mark in page
    // order; u stands for the user field and p for the password.
    auto marks = [&] { return page("Array.from(document.querySelectorAll('[data-kv-login]'), (e) => e.id + '=' + e.getAttribute('data-kv-login')).join(' ')"); };
    openPage(R"(<title>Anmelden</title><input id=suche type=search>
<form><input id=vorher type=text><input id=mail type=email><input id=pw type=password><input id=pw2 type=password></form>
<script>window.seen = []; addEventListener("input", (e) => seen.push(e.target.id), true);
addEventListener("change", (e) => seen.push(e.target.id + "!"), true);</script>)");
    // Nothing is marked before loginFieldScript has run, and -1 tells this apart from a field of
    // length 0.
    EXPECT_EQ(run(JS::loginValueLength(JS::LoginField::user)), "-1");
    auto fields = runJson(JS::loginFieldScript());
    // The field right before the password wins over the earlier text and search fields, and of two
    // password fields the first is taken.
    EXPECT_EQ(marks(), "\"mail=u pw=p\"");
    EXPECT_TRUE(fields.contains("u") && fields.contains("p") && fields.contains("vw")) << fields.dump();
    EXPECT_GT(fields["u"]["x"].get<double>(), 0);
    EXPECT_EQ(run(JS::setLogin("anna@example.org", "geheim \"1\"")), "ok");
    EXPECT_EQ(page("document.getElementById('pw').value"), "\"geheim \\\"1\\\"\"");
    // Each field fires input and then change, and the user field is finished before the password
    // is set.
    EXPECT_EQ(page("seen.join(' ')"), "\"mail mail! pw pw!\"");
    EXPECT_EQ(run(JS::loginValueLength(JS::LoginField::user)), "16");
    EXPECT_EQ(run(JS::loginValueLength(JS::LoginField::password)), "10");
    // Empty values leave a field alone.
    EXPECT_EQ(run(JS::setLogin("", "")), "ok");
    EXPECT_EQ(run(JS::loginValueLength(JS::LoginField::password)), "10");

    // Without a password field the user field is found by its name.
    openPage(R"(<title>Schritt 1</title><input id=suche type=text name=q><input id=konto name=kontonummer>)");
    fields = runJson(JS::loginFieldScript());
    EXPECT_EQ(marks(), "\"konto=u\"");
    EXPECT_FALSE(fields.contains("p"));
    // The answer reports the missing password field, but the user name is filled in all the same,
    // as the next line checks.
    EXPECT_EQ(run(JS::setLogin("anna", "x")), "kein Passwortfeld");
    EXPECT_EQ(page("document.getElementById('konto').value"), "\"anna\"");
}

TEST_F(PageScriptRunTest, Tables) {
    std::string html = "<title>Tabellen</title>"
                       "<table><tr><td>nur eine Zelle</td></tr></table>"
                       "<table></table>"
                       "<table><caption> Preise </caption><tr><th>A</th><th>B|C</th><th>D</th></tr>"
                       "<tr><td>1\n  2</td></tr><tr><td>x</td><td>y</td></tr></table>";
    // These become tables 4 to 10 of the page, and each cell text carries the number of its table.
    for (int i = 0; i < 7; ++i) html += "<table><tr><td>T" + std::to_string(i + 4) + "</td><td>z</td></tr></table>";
    openPage(html);
    const std::string tables = run(JS::tableScript());
    // Tables 1 and 2 have too little in them to be shown but still count, so the first heading
    // says 3. A bar inside a cell turns into a slash, as it would otherwise start a new column,
    // and short rows are filled up to the three columns of the header.
    EXPECT_TRUE(tables.starts_with("### Tabelle 3: Preise\n| A | B/C | D |\n| --- | --- | --- |\n| 1 2 |  |  |\n"
                                   "| x | y |  |\n\n### Tabelle 4\n| T4 | z |\n| --- | --- |\n\n"))
        << tables;
    // The page has ten tables; the output stops after the eighth.
    EXPECT_TRUE(tables.ends_with("### Tabelle 8\n| T8 | z |\n| --- | --- |\n")) << tables;
    EXPECT_EQ(tables.find("T9"), std::string::npos);
    openPage("<title>Keine</title><table><tr><td>eins</td></tr></table>");
    EXPECT_EQ(run(JS::tableScript()), "Keine Tabellen auf der Seite.");
}

TEST_F(PageScriptRunTest, NumbersLastUntilTheNextSnapshot) {
    std::string html = "<title>Knöpfe</title>";
    for (int i = 1; i <= 8; ++i) html += "<button id=k" + std::to_string(i) + ">K" + std::to_string(i) + "</button>";
    openPage(html);
    EXPECT_EQ(runJson(JS::rect(7))["label"], "K7");
    page("for (const i of [1, 2, 3]) document.getElementById('k' + i).style.display = 'none'");
    run(JS::snapshot(0));
    // With K1 to K3 hidden the count starts at K4, so K8 moves from 8 to 5.
    EXPECT_EQ(runJson(JS::rect(5))["label"], "K8");
    EXPECT_EQ(runJson(JS::rect(7)),
              (Json{{"error", "Element [7] nicht gefunden – Seite hat sich geändert, look oder read_page neu aufrufen."}}));
    // The new snapshot also takes the old numbers off the hidden buttons; otherwise 1 to 3 would
    // each be there twice.
    EXPECT_EQ(page("document.querySelectorAll('[data-kv]').length"), "5");
}

TEST_F(PageScriptRunTest, LabelsCutInsideACharacterStillMakeALook) {
    // 89 letters and an emoji: the cut after 90 code units splits the emoji.
    openPage("<title>Schnitt</title><button>" + std::string(89, 'a') + "😀 danach</button>");
    auto look = call("look", Json::object(), session);
    ASSERT_FALSE(failed(look)) << look.dump();
    // The emoji takes two code units, so 89 letters and its first half fill the 90. Half a pair
    // has no UTF-8 form; it arrives as the replacement character U+FFFD, the bytes EF BF BD. The
    // text stands at index 1 of the content.
    EXPECT_NE(look["content"][1]["text"].get<std::string>().find("[1] button \"" + std::string(89, 'a') + "\xEF\xBF\xBD\""),
              std::string::npos)
        << look.dump();
}

TEST_F(PageScriptRunTest, QuotedTextIsScriptSourceForItself) {
    openPage("<title>Zitat</title>");
    for (std::string text : {std::string("a\"b\\c\nd\te"), std::string("</script><!--"), std::string("\u2028\u2029 ä 😀"),
                             std::string("")}) {
        // The page evaluates the quoted text as a string literal and answers its value as JSON, so
        // equality shows both that the text survives and that quote writes it the same way as that
        // JSON.
        EXPECT_EQ(page(JS::quote(text)), JS::quote(text)) << text;
    }
}

TEST_F(PageScriptRunTest, AViewDroppedWhileAScriptRunsEndsTheCall) {
    openPage("<title>Weg</title><button>x</button>");
    bool done = false;
    std::string error;
    // Started without waiting for it, so that the view can be dropped while the call is still
    // under way. done is set on success as well as on error; the message checked below tells the
    // two apart.
    spawn([&]() -> Task<void> {
        try {
            co_await Tools::js(tab_, JS::snapshot(0));
        } catch (const Tools::ToolError& e) {
            error = e.message;
        }
        done = true;
    });
    tab_->sleep();
    EXPECT_TRUE(test::waitUntil([&] { return done; }, std::chrono::seconds(10)));
    EXPECT_EQ(error, Tools::TabClosed().message);
    // The call must end with the error alone: fetching a view again in order to finish would bring
    // back the tab that was just put to sleep.
    EXPECT_FALSE(tab_->webView()) << "the call woke the tab";
}

}  // namespace
}  // namespace kv
