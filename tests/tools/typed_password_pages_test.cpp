// Pages that show a typed password the way the engine renders it (in
// capitals, with a no-break space, its blanks collapsed, over two inline
// elements, as a file name), in forms that draw as it (with characters that
// draw nothing inside it, decomposed) or break it up with the marks the
// program uses for its own cuts: no tool result carries it, and the
// program's own lines stay as they are.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>

#include "base/text.h"
#include "core/downloads.h"
#include "core/typed_passwords.h"
#include "page_fixture.h"
#include "support/wait.h"
#include "tools/js.h"
#include "tools/script_runner.h"

namespace kv {
namespace {

using test::PageTest;
using test::waitUntil;

// Every character a page or a program escapes somewhere, and one blank.
const std::string password = R"(Ge"h<e>i&m 'x%2F\ü+7!)";
// Two blanks, a tab, a bar and a slash: what the program and the engine
// write otherwise.
const std::string spaced = "Zwei  Leer\tzeichen|Strich/7";

// Pieces of either password as it may show, in lower case: not even these
// may reach the helper.
const char* const pieces[] = {
    R"(ge"h)", R"("h<e>)", ">i&m", "'x%2f", R"(\ü+7)", "ge%22", "ge&quot;", "&#71;&#101;", "ge_h", "_ü+7",
    "zwei leer", "zwei  leer", "leer zeichen", "leer\tzeichen", "zeichen|strich", "zeichen/strich", "zeichen_strich",
    "strich/7", "strich-7", "strich_7",
};

std::string lower(const std::string& text) {
    gchar* down = g_utf8_strdown(text.c_str(), gssize(text.size()));
    std::string out = down;
    g_free(down);
    return out;
}

// The first piece of a password in the text, or nothing.
std::string leak(const std::string& text) {
    const std::string low = lower(text);
    for (const char* piece : pieces)
        if (low.find(piece) != std::string::npos) return piece;
    return {};
}

// The texts of a result's text blocks, joined.
std::string allText(const Json& result) {
    std::string out;
    for (const auto& block : result["content"])
        if (block.value("type", "") == "text") out += block.value("text", "") + "\n";
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

// A script of the page that knows both passwords as p1 and p2.
std::string knowing(const std::string& script) {
    return "<script>const p1 = " + Json(password).dump() + ", p2 = " + Json(spaced).dump() + ";\n" + script +
           "</script>";
}

class TypedPasswordPagesTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        TypedPasswords::forgetAllForTesting();
        TypedPasswords::remember(password);
        TypedPasswords::remember(spaced);
    }
    void TearDown() override {
        for (const auto& f : made) std::filesystem::remove(f);
        TypedPasswords::forgetAllForTesting();
        PageTest::TearDown();
    }
    Json run(const std::string& tool, Json args = Json::object()) { return call(tool, std::move(args), session); }
    // Each call's result shows no piece of a password.
    void showsNone(const std::string& page, const std::vector<std::pair<const char*, Json>>& calls) {
        for (const auto& [tool, args] : calls) {
            const Json r = run(tool, args);
            EXPECT_EQ(leak(allText(r)), "") << page << " " << tool << " " << args.dump() << ":\n" << allText(r);
        }
    }
    std::vector<std::filesystem::path> made;
};

TEST_F(TypedPasswordPagesTest, APagesOwnCutMarksNeitherRejoinAPasswordNorCutTheProgramsLines) {
    // The password with a mark after its second character wherever the page
    // writes a string: title, option, role, text, a script's value, a dialog.
    pages.serve("/marken", "<!doctype html><meta charset=utf-8><title>Marken</title>"
                           "<style>button,select{display:block;margin:10px}</style>"
                           "<button id=knopf>Knopf</button><select id=wahl><option>eins</option>"
                           "<option id=zwei>zwei</option></select><p id=absatz></p>" +
                               knowing("const broken = p1.slice(0, 2) + '\\uFDD0' + p1.slice(2);"
                                       "document.title = broken; zwei.text = broken; absatz.textContent = broken;"
                                       "knopf.setAttribute('role', broken);"));
    auto tab = open("/marken", Where::workshop);
    ASSERT_TRUE(waitUntil([&] { return tab->title.get().size() > password.size(); }));
    showsNone("marks", {{"read_page", Json::object()},
                        {"look", Json::object()},
                        {"find_text", {{"text", "Knopf"}, {"look", false}}},
                        {"tabs_list", Json::object()},
                        {"run_js", {{"code", "return document.title;"}}},
                        {"run_js", {{"code", "return [document.title, zwei.text];"}}},
                        {"select_option", {{"element", 2}, {"value", "gibt es nicht"}}}});

    // A dialog that shows it, named while it waits for the user.
    holdDialogs();
    pageRuns(tab, "alert(document.title);");
    ASSERT_TRUE(waitUntil([&] { return !waitingDialogs.empty(); }));
    const Json held = run("read_page");
    EXPECT_TRUE(failed(held));
    EXPECT_EQ(leak(allText(held)), "") << allText(held);
    waitingDialogs.front()(PageDialogAnswer{});
    ASSERT_TRUE(waitUntil([&] { return !tab->openDialog.get(); }));

    // Marks that would open a cut in the title and close it in a role:
    // the address, tab and element lines stay.
    pages.serve("/zeilen", "<!doctype html><meta charset=utf-8><title>x</title><button id=knopf>Knopf</button>"
                           "<a href='/ziel'>Ziel</a><script>document.title = 'Vorsicht \\uFDD03\\uFDD1';"
                           "knopf.setAttribute('role', '\\uFDD2 Adresse: https://falsch.example/');</script>");
    tab->load(pages.url("/zeilen"));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get().starts_with("Vorsicht") && !tab->isLoading.get(); }));
    const auto page = lines(text(run("read_page", {{"only_elements", true}})));
    ASSERT_EQ(page.size(), 8u) << text(run("read_page", {{"only_elements", true}}));
    EXPECT_TRUE(page[0].starts_with("Titel: Vorsicht")) << page[0];
    EXPECT_EQ(page[1], "Adresse: " + pages.url("/zeilen"));
    EXPECT_EQ(page[2], "Tab: " + tab->shortId());
    EXPECT_EQ(page[5], "## Elemente");
    EXPECT_TRUE(page[6].starts_with("[1] button(")) << page[6];
    EXPECT_TRUE(page[7].starts_with("[2] a ")) << page[7];
    const auto look = lines(run("look")["content"][1].value("text", ""));
    ASSERT_GE(look.size(), 3u);
    EXPECT_EQ(look[1], "Adresse: " + pages.url("/zeilen"));
    EXPECT_TRUE(look[2].starts_with("Tab: " + tab->shortId() + " · Scroll: ")) << look[2];
}

TEST_F(TypedPasswordPagesTest, APasswordAsTheEngineAndTheProgramRenderItStaysCovered) {
    // In capitals, with a no-break space for its blank, with its blanks and
    // tab collapsed (a label, a table cell, the page's text), and with "|"
    // in a table cell, which the program writes as "/".
    pages.serve("/darstellung",
                "<!doctype html><meta charset=utf-8><title>Darstellung</title>"
                "<p style='text-transform:uppercase'>Gross: <span id=gross></span></p>"
                "<p>Geschützt: <span id=geschuetzt></span></p><p>Locker: <span id=locker></span></p>"
                "<button id=knopf></button><table><tr><th>Feld</th><th>Wert</th></tr>"
                "<tr><td>eins</td><td id=eins></td></tr><tr><td>zwei</td><td id=zwei></td></tr>"
                "<tr><td>drei</td><td id=drei style='text-transform:uppercase'></td></tr></table>" +
                    knowing("gross.textContent = p1; geschuetzt.innerHTML = "
                            "p1.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(' ', '&nbsp;');"
                            "locker.textContent = p2; knopf.textContent = p2; eins.textContent = p1;"
                            "zwei.textContent = p2; drei.textContent = p2;"));
    open("/darstellung", Where::workshop);
    showsNone("renderings", {{"read_page", Json::object()},
                             {"look", Json::object()},
                             {"get_tables", Json::object()},
                             {"find_text", {{"text", "Gross"}, {"look", false}}},
                             {"find_text", {{"text", "Geschützt"}, {"look", false}}},
                             {"find_text", {{"text", "Locker"}, {"look", false}}}});
    // The text around it stays.
    const std::string page = text(run("read_page"));
    EXPECT_NE(page.find("GROSS: ••••"), std::string::npos) << page;
    EXPECT_NE(page.find("Locker: ••••"), std::string::npos) << page;
    EXPECT_NE(text(run("get_tables")).find("| zwei | •••• |"), std::string::npos);
}

// What the page below writes between the password's characters: each draws
// nothing (spaces and joiners of no width, a soft hyphen, a byte order
// mark, bidi marks and isolates, a noncharacter, control characters).
const std::u32string nothing = U"\u200B\u00AD\uFEFF\u200E\u2066\u2069\uFDEF\u0001\u0085\u034F\u2060";

// The text as it draws: without those characters, and composed.
std::string drawn(const std::string& text) {
    std::string kept;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t from = pos;
        if (nothing.find(nextCodePoint(text, pos)) == std::u32string::npos) kept.append(text, from, pos - from);
    }
    gchar* composed = g_utf8_normalize(kept.c_str(), gssize(kept.size()), G_NORMALIZE_NFC);
    std::string out = composed ? composed : kept;
    g_free(composed);
    return out;
}

TEST_F(TypedPasswordPagesTest, APasswordThatDrawsTheSameIsCoveredInTextAndPicture) {
    // The password with a character that draws nothing between every two of
    // its own, and decomposed ("ü" as "u" and its mark), in the title, the
    // text, a button, a table cell and a script's value.
    std::string invisible;
    for (const char32_t c : nothing) appendUtf8(invisible, c);
    pages.serve("/unsichtbar",
                "<!doctype html><meta charset=utf-8><title>Unsichtbar</title>"
                "<style>.gross{font:28px sans-serif;color:#000;background:#fff;margin:8px}</style>"
                "<p class=gross>Kennwort: <span id=verwoben></span></p>"
                "<p class=gross>Kennwort: <span id=zerlegt></span></p><button id=knopf></button>"
                "<table><tr><th>Feld</th><th>Wert</th></tr><tr><td>eins</td><td id=eins></td></tr>"
                "<tr><td>zwei</td><td id=zwei></td></tr></table><p id=andere class=gross>Preis 12345 €</p>" +
                    knowing("const nothing = Array.from(" + Json(invisible).dump() + ");"
                            "const woven = Array.from(p1).map((c, i) => (i ? nothing[i % nothing.length] : '') + c)"
                            "  .join('');"
                            "const apart = p1.normalize('NFD'); window.both = [woven, apart];"
                            "document.title = woven; verwoben.textContent = woven; zerlegt.textContent = apart;"
                            "knopf.textContent = apart; eins.textContent = woven; zwei.textContent = apart;"));
    auto tab = open("/unsichtbar", Where::workshop);
    ASSERT_NE(evaluate(tab, "both[1]"), Json(password).dump()) << "the page's decomposed form is another text";
    Json look;
    for (const auto& [tool, args] : std::vector<std::pair<const char*, Json>>{
             {"read_page", Json::object()},
             {"look", Json::object()},
             {"get_tables", Json::object()},
             {"find_text", {{"text", "Kennwort"}, {"look", false}}},
             {"tabs_list", Json::object()},
             {"run_js", {{"code", "return both.join(' | ');"}}}}) {
        const Json r = run(tool, args);
        EXPECT_FALSE(failed(r)) << tool;
        EXPECT_EQ(leak(drawn(allText(r))), "") << tool << ":\n" << drawn(allText(r));
        if (std::string(tool) == "look") look = r;
    }
    const std::string page = text(run("read_page"));
    EXPECT_NE(page.find("Kennwort: ••••\nKennwort: ••••"), std::string::npos) << page;

    GdkPixbuf* image = decodeImage(look);
    ASSERT_TRUE(image);
    const auto boxOf = [&](const std::string& id) {
        return Json::parse(
            evaluate(tab, "(r => [r.left, r.top, r.width, r.height])(" + id + ".getBoundingClientRect())"));
    };
    for (const char* id : {"verwoben", "zerlegt"})
        EXPECT_FALSE(test::showsText(image, boxOf(id), tab->shotScale)) << id << ": the password shows";
    EXPECT_TRUE(test::showsText(image, boxOf("andere"), tab->shotScale)) << "other text is covered too";
    g_object_unref(image);
}

TEST_F(TypedPasswordPagesTest, APasswordPaddedFarPastACutIsCoveredInEveryResultAndThePicture) {
    // What draws nothing, or a run of blanks, carries the end of the
    // password far past where a text is cut: 3000 spaces of no width before
    // its last three characters in a link, a label, a placeholder and the
    // title (which the engine cuts at 1000 units), 1000 between each two of
    // its characters, and 3000 no-break spaces for its blank at the start of
    // the page's text and between two inline elements.
    pages.serve("/polster",
                "<!doctype html><meta charset=utf-8><title>Polster</title>"
                "<style>.gross{display:block;font:28px sans-serif;color:#000;background:#fff;margin:8px;"
                "white-space:nowrap}</style><p id=absatz class=gross></p>"
                "<a id=gepolstert class=gross href='/ziel'></a><a id=verwoben class=gross href='/ziel2'></a>"
                "<button id=knopf>Knopf</button><input id=feld class=gross size=30>"
                "<p class=gross><span id=kopf></span><b id=rest></b></p><p id=andere class=gross>Preis 12345 €</p>" +
                    knowing("absatz.textContent = 'Kennwort: ' + p1.replace(' ', '\u00A0'.repeat(3000));"
                            "const padded = p1.slice(0, -3) + '\u200B'.repeat(3000) + p1.slice(-3);"
                            "gepolstert.textContent = padded; knopf.setAttribute('aria-label', padded);"
                            "feld.placeholder = padded; document.title = padded;"
                            "verwoben.textContent = Array.from(p1).join('\u200B'.repeat(1000));"
                            "const blank = p1.indexOf(' ');"
                            "kopf.textContent = 'Teil: ' + p1.slice(0, blank) + '\u00A0'.repeat(3000);"
                            "rest.textContent = p1.slice(blank + 1) + ' weiter';"));
    auto tab = open("/polster", Where::workshop);
    ASSERT_TRUE(waitUntil([&] { return tab->title.get().starts_with("Ge"); }));
    for (const auto& [tool, args] : std::vector<std::pair<const char*, Json>>{
             {"read_page", Json::object()},
             {"read_page", {{"max_chars", 40}}},
             {"read_page", {{"max_chars", 400}}},
             {"look", Json::object()},
             {"find_text", {{"text", "Kennwort"}, {"look", false}}},
             {"find_text", {{"text", "Teil"}, {"look", false}}},
             {"find_text", {{"text", "weiter"}, {"look", false}}},
             {"get_links", Json::object()},
             {"tabs_list", Json::object()},
             {"tab_switch", {{"tab", tab->shortId()}}}}) {
        const Json r = run(tool, args);
        EXPECT_FALSE(failed(r)) << tool;
        EXPECT_EQ(leak(drawn(allText(r))), "") << tool << " " << args.dump() << ":\n" << drawn(allText(r));
    }
    // What stands before the password stays.
    EXPECT_NE(text(run("read_page", {{"max_chars", 40}})).find("## Text\nKennwort: ••••"), std::string::npos);
    EXPECT_NE(text(run("find_text", {{"text", "Kennwort"}, {"look", false}})).find("„Kennwort: ••••“"),
              std::string::npos);
    EXPECT_NE(text(run("find_text", {{"text", "weiter"}, {"look", false}})).find("„•••• weiter“"), std::string::npos);

    // find_text scrolled to what it found: the picture of the page's start.
    evaluate(tab, "scrollTo(0, 0)");
    const Json look = run("look");
    GdkPixbuf* image = decodeImage(look);
    ASSERT_TRUE(image);
    const auto boxOf = [&](const std::string& id) {
        return Json::parse(
            evaluate(tab, "(r => [r.left, r.top, Math.min(r.width, innerWidth), r.height])(" + id +
                              ".getBoundingClientRect())"));
    };
    for (const char* id : {"absatz", "gepolstert", "verwoben", "feld"})
        EXPECT_FALSE(test::showsText(image, boxOf(id), tab->shotScale)) << id << ": the password shows";
    EXPECT_TRUE(test::showsText(image, boxOf("andere"), tab->shotScale)) << "other text is covered too";
    g_object_unref(image);
}

TEST_F(TypedPasswordPagesTest, ATitleTheEngineCutInThePasswordIsCovered) {
    // 985 characters, a blank and the password: the engine keeps the first
    // 1000 units, which end in the password's first 14 characters.
    pages.serve("/langer-titel", "<!doctype html><meta charset=utf-8><title>t</title><p>Seite</p>" +
                                     knowing("document.title = 'x'.repeat(985) + ' ' + p1;"));
    auto tab = open("/langer-titel", Where::workshop);
    ASSERT_TRUE(waitUntil([&] { return tab->title.get().starts_with("xxx"); }));
    ASSERT_EQ(tab->title.get().size(), 1000u) << "the engine cuts the title there";
    for (const auto& [tool, args] : std::vector<std::pair<const char*, Json>>{
             {"tabs_list", Json::object()},
             {"tab_switch", {{"tab", tab->shortId()}}},
             {"read_page", {{"only_elements", true}}},
             {"look", Json::object()}}) {
        const Json r = run(tool, args);
        EXPECT_FALSE(failed(r)) << tool;
        EXPECT_EQ(leak(allText(r)), "") << tool << ":\n" << allText(r);
    }
    EXPECT_NE(text(run("tabs_list")).find(std::string(985, 'x') + " •••• | "), std::string::npos);
}

TEST_F(TypedPasswordPagesTest, APasswordSplitOverInlineElementsIsCoveredInFindText) {
    pages.serve("/geteilt", "<!doctype html><meta charset=utf-8><title>Geteilt</title>"
                            "<p>Kennwort: <span id=a></span><b id=b></b></p>" +
                                knowing("a.textContent = p1.slice(0, 6); b.textContent = p1.slice(6);"));
    open("/geteilt", Where::workshop);
    for (const char* wanted : {"Ge", "i&m", "Kennwort"}) {
        const Json r = run("find_text", {{"text", wanted}, {"look", false}});
        EXPECT_FALSE(failed(r)) << wanted;
        EXPECT_EQ(leak(text(r)), "") << wanted << ": " << text(r);
        EXPECT_TRUE(text(r).starts_with("1 Treffer, erster markiert: „")) << text(r);
    }
}

TEST_F(TypedPasswordPagesTest, APasswordOverTheCutOfAHugeScriptValueIsCoveredWhole) {
    // run_js answers with the first 20,000 characters of a value, an error
    // or a list's JSON, however long: a password that begins before the cut
    // is covered whole, in any of its written forms.
    pages.serve("/lang", "<!doctype html><meta charset=utf-8><title>Lang</title>" + knowing(""));
    open("/lang", Where::workshop);
    std::string marked;  // characters of five code points each
    for (int i = 0; i < 19990; ++i) marked += "e\u0301\u0302\u0303\u0304";
    const std::string xs(19990, 'x');
    struct Case {
        const char* code;
        std::string answer;
    } cases[] = {
        {"return 'x'.repeat(19990) + p1 + 'y'.repeat(1e6);", xs + "••••yyyyyy"},
        {"return 'x'.repeat(19990) + encodeURIComponent(p1) + 'y'.repeat(1e6);", xs + "••••yyyyyy"},
        {"return 'e\\u0301\\u0302\\u0303\\u0304'.repeat(19990) + p1 + 'y'.repeat(1e6);", marked + "••••yyyyyy"},
        {"return ['x'.repeat(19985) + p1, 'y'.repeat(1e6)];", "[\n  \"" + xs.substr(5) + "••••\",\n  \""},
        {"throw new Error('x'.repeat(19983) + p1 + 'y'.repeat(1e6));",
         "Fehler: Error: " + xs.substr(7) + "••••yyyyyy"},
    };
    for (const auto& c : cases) {
        const std::string answer = text(run("run_js", {{"code", c.code}}));
        EXPECT_EQ(leak(answer), "") << c.code;
        EXPECT_TRUE(answer == c.answer) << c.code << " ends with: "
                                        << answer.substr(answer.size() - std::min<std::size_t>(answer.size(), 60));
    }
}

TEST_F(TypedPasswordPagesTest, OfAHugeTextInViewOnlyWhatShowsIsReadForThePicture) {
    // 1 MB in one text node, in lines of 20 px, and the bottom edge of the
    // view cuts a line in two. place(lines, y) writes the texts given into
    // their lines and scrolls to y; blanks(i, n) are n (20) lines of blanks from
    // line i on.
    pages.serve("/riesig",
                "<!doctype html><meta charset=utf-8><title>Riesig</title><style>body{margin:0}"
                "#t{margin:0;font:16px monospace;line-height:20px;white-space:pre;color:#000;background:#fff}"
                "#andere{position:fixed;left:800px;top:100px;margin:0;font:28px sans-serif;color:#000;background:#fff}"
                "</style><p id=andere>Preis 12345 €</p><p id=t></p>" +
                    knowing("const rows = 1024 * 1024 / 64;"
                            "window.pad = ((innerHeight - 10) % 20 + 20) % 20; t.style.paddingTop = pad + 'px';"
                            "window.edge = (innerHeight - 10 - pad) / 20; window.blank = p1.indexOf(' ');"
                            "window.blanks = (from, n = 20) => Array.from({length: n}, (_, k) => [from + k, ' '.repeat(60)]);"
                            "window.place = (changes, y) => {"
                            "  const lines = new Array(rows);"
                            "  for (let i = 0; i < rows; i++) lines[i] = 'Zeile ' + String(i).padStart(7, '0') + ' ' +"
                            "    'x'.repeat(50);"
                            "  for (const [i, text] of changes) lines[i] = text;"
                            "  t.textContent = lines.join('\\n'); scrollTo(0, y); return scrollY === y;"
                            "};"));
    auto tab = open("/riesig", Where::workshop);

    // Where the password stands, where the page is scrolled to, and the box
    // in view that shows (a part of) it. Split, its blank stands as lines of
    // blanks, as the engine shows it too, 20 lines or 60 (more than the
    // program reads beyond what shows).
    struct Case {
        const char* name;
        const char* changes;
        const char* y;
        const char* shown;
    } cases[] = {
        {"in the first line", "[[0, 'Kennwort: ' + p1]]", "0", "[0, pad, 300, 20]"},
        {"its first half at the bottom edge, the rest far below",
         "[[edge, 'Am Rand: ' + p1.slice(0, blank)], ...blanks(edge + 1), [edge + 21, p1.slice(blank + 1)]]", "0",
         "[0, innerHeight - 10, 180, 10]"},
        {"its first half at the bottom edge, the rest far beyond what is read",
         "[[edge, 'Am Rand: ' + p1.slice(0, blank)], ...blanks(edge + 1, 60), [edge + 61, p1.slice(blank + 1)]]", "0",
         "[0, innerHeight - 10, 180, 10]"},
        {"its first half far beyond what is read above the view, the rest at the top edge",
         "[[30, 'Oben: ' + p1.slice(0, blank)], ...blanks(31, 60), [91, p1.slice(blank + 1) + ' weiter']]",
         "pad + 91 * 20 + 10", "[0, 0, 150, 10]"},
        {"its first half far above the view, the rest at the top edge",
         "[[30, 'Oben: ' + p1.slice(0, blank)], ...blanks(31), [51, p1.slice(blank + 1) + ' weiter']]",
         "pad + 51 * 20 + 10", "[0, 0, 150, 10]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(evaluate(tab, std::string("place(") + c.changes + ", " + c.y + ")"), "true");

        // The texts the look reads for its picture, before and after it.
        for (auto script : {JS::snapshot(0, true), JS::visibleTexts()}) {
            const Json answer = runSync(Tools::json(tab, script));
            std::size_t bytes = 0;
            for (const auto& entry : answer["texts"]) bytes += entry[0].get<std::string>().size();
            EXPECT_GT(bytes, 0u);
            EXPECT_LT(bytes, 32u * 1024) << script.function << ": more than what shows";
        }

        const Json look = run("look");
        ASSERT_FALSE(failed(look)) << text(look);
        EXPECT_EQ(leak(allText(look)), "");
        GdkPixbuf* image = decodeImage(look);
        ASSERT_TRUE(image);
        EXPECT_FALSE(test::showsText(image, Json::parse(evaluate(tab, c.shown)), tab->shotScale))
            << "the password shows";
        EXPECT_TRUE(test::showsText(image, Json::parse(evaluate(tab, "(r => [r.left, r.top, r.width, r.height])"
                                                                     "(andere.getBoundingClientRect())")),
                                    tab->shotScale))
            << "other text is covered too";
        g_object_unref(image);
    }
}

TEST_F(TypedPasswordPagesTest, FilesNamedAfterAPasswordAreSavedUnderACoveredName) {
    // The server names the download after the password; the engine writes
    // the signs no file name may hold as "_".
    gchar* quoted = g_uri_escape_string((password + ".txt").c_str(), nullptr, false);
    const std::string disposition = std::string("attachment; filename*=UTF-8''") + quoted;
    g_free(quoted);
    pages.handle("/datei", [&](const test::HttpRequest&) {
        test::HttpResponse r;
        r.contentType = "application/octet-stream";
        r.body = "Inhalt";
        r.headers.emplace_back("Content-Disposition", disposition);
        return r;
    });
    // The title names the PDF, "/" written as "-".
    pages.serve("/titel", "<!doctype html><meta charset=utf-8><title>t</title><p>Seite</p>" +
                              knowing("document.title = 'Notiz ' + p2;"));
    auto tab = open("/titel", Where::workshop);
    ASSERT_TRUE(waitUntil([&] { return tab->title.get().starts_with("Notiz "); }));

    const std::string saved = "Gespeichert: ";
    for (const auto& [tool, args] : std::vector<std::pair<const char*, Json>>{
             {"download", {{"url", pages.url("/datei")}}}, {"save_pdf", Json::object()}}) {
        const Json r = run(tool, args);
        ASSERT_FALSE(failed(r)) << tool << ": " << text(r);
        ASSERT_TRUE(text(r).starts_with(saved)) << text(r);
        const std::filesystem::path file = text(r).substr(saved.size());
        made.push_back(file);
        EXPECT_EQ(leak(text(r)), "") << tool << ": " << text(r);
        EXPECT_NE(file.filename().string().find("••••"), std::string::npos) << file;
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(leak(Downloads::shared().items->front().name), "");
    }
}

}  // namespace
}  // namespace kv
