// The look at a page and read_page on real pages, on screen and off screen:
// the numbered elements, the picture with its frames, and the text layouts.
#include <gtest/gtest.h>

#include <cmath>

#include "base/text.h"
#include "page_fixture.h"
#include "support/wait.h"
#include "tools/page_tools.h"
#include "tools/view_size.h"
#include "tools/workshop.h"
#include "ui/main_window.h"

namespace kv {
namespace {

using test::PageTest;

// Every control has a fixed place and the body has no margin, so CSS coordinates can be used
// directly as picture coordinates. The 4000px filler makes the page scroll, and the link at 3000px
// starts out of view. Several elements must stay unnumbered: the three hidden buttons at (300,
// 180), the 1px link, the hidden input and the button inside the iframe.
constexpr const char* formPage = R"(<!doctype html><html><head><title>Formular</title><style>
body{margin:0;font:16px sans-serif;background:#fff}
.at{position:absolute}
button,select{background:#fff;border:1px solid #000}
</style></head><body>
<a class=at style="left:20px;top:30px" href="/ziel">Zum   Ziel</a>
<button class=at style="left:20px;top:80px;width:120px;height:30px">Senden</button>
<input class=at style="left:20px;top:130px;width:200px;height:24px" name=q placeholder="Suche" value="Äpfel">
<input class=at style="left:20px;top:170px;width:200px;height:24px" type=password name=pw value="geheim">
<input class=at style="left:20px;top:210px" type=checkbox checked aria-label="Merken">
<select class=at style="left:20px;top:250px" name=land aria-label="Land"><option>Deutschland</option><option selected>Dänemark</option></select>
<button class=at style="left:300px;top:80px" disabled>Gesperrt</button>
<div class=at role=button style="left:300px;top:130px;width:80px;height:30px">Rolle</div>
<button class=at style="left:300px;top:180px;display:none">Weg</button>
<button class=at style="left:300px;top:180px;visibility:hidden">Unsichtbar</button>
<button class=at style="left:300px;top:180px;opacity:0">Durchsichtig</button>
<a class=at style="left:300px;top:230px;width:1px;height:1px;overflow:hidden" href="/pixel">x</a>
<input type=hidden name=verborgen value=1>
<button id=unten class=at style="left:20px;top:400px">Verdeckt</button>
<div id=decke class=at style="left:0;top:390px;width:200px;height:60px;background:#fff"></div>
<iframe class=at style="left:600px;top:30px;width:300px;height:200px;border:0" srcdoc="<button>Im Rahmen</button>"></iframe>
<a class=at style="left:20px;top:3000px" href="/weit">Weit unten</a>
<div style="height:4000px"></div>
</body></html>)";

class LookTest : public PageTest {
protected:
    // The base class sets up first, because serve() needs its page server.
    void SetUp() override {
        PageTest::SetUp();
        pages.serve("/formular", formPage);
    }

    // The element lines of the form page, as read_page lists them.
    std::vector<std::string> formLines() const {
        // Ten lines in document order, each at its expected number. The password field shows only
        // that it is filled, never its value, and the run of spaces in the link text shrinks to
        // one. A look from the top drops the last line, which carries the ·unten mark.
        return {
            "[1] a → " + pages.url("/ziel") + " \"Zum Ziel\"",
            "[2] button \"Senden\"",
            "[3] input type=text placeholder=\"Suche\" name=q wert=\"Äpfel\"",
            "[4] input type=password name=pw (ausgefüllt)",
            "[5] input type=checkbox [x] \"Merken\"",
            "[6] select gewählt=\"Dänemark\" optionen=Deutschland|Dänemark \"Land\"",
            "[7] button (gesperrt) \"Gesperrt\"",
            "[8] div(button) \"Rolle\"",
            "[9] button \"Verdeckt\"",
            "[10] a → " + pages.url("/weit") + " \"Weit unten\" ·unten",
        };
    }

    // The numbered elements' top-left corners in CSS pixels, by number.
    std::map<int, std::pair<double, double>> corners(const Browser::TabPtr& tab) {
        // The numbers are read back from the data-kv attributes found in the page, so a tool must
        // have numbered it first; otherwise the map is empty. The rectangles are relative to the
        // viewport, as the picture is, and therefore change with scrolling.
        auto list = Json::parse(evaluate(tab, R"(Array.from(document.querySelectorAll("[data-kv]"), (e) => {
            const r = e.getBoundingClientRect();
            return [Number(e.getAttribute("data-kv")), r.left, r.top];
        }))"));
        std::map<int, std::pair<double, double>> out;
        for (const auto& e : list) out[e[0].get<int>()] = {e[1].get<double>(), e[2].get<double>()};
        return out;
    }

    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
        return out;
    }
};

// Runs the same expectations off screen and in the main window. The picture's size is worked out
// from the page's own innerWidth and innerHeight, since only the workshop has a size known
// beforehand.
TEST_F(LookTest, NumbersFramesAndListsTheElementsInView) {
    for (auto where : {Where::workshop, Where::mainWindow}) {
        SCOPED_TRACE(where == Where::workshop ? "workshop" : "main window");
        auto tab = open("/formular", where);
        const auto* expectedWindow = where == Where::workshop ? Workshop::window() : GTK_WIDGET(mainWindow().gobj());
        EXPECT_EQ(Workshop::windowOf(GTK_WIDGET(tab->webView())), expectedWindow);

        auto result = call("look", Json::object(), session);
        ASSERT_FALSE(failed(result)) << result.dump();
        // Exactly two entries: the picture first, then the text that describes it.
        ASSERT_EQ(result["content"].size(), 2u);
        EXPECT_EQ(result["content"][1]["type"], "text");

        // The picture is the visible area scaled to at most 1280 pixels wide.
        const double vw = std::stod(evaluate(tab, "innerWidth"));
        const double vh = std::stod(evaluate(tab, "innerHeight"));
        // Never above 1, so a narrow view is not enlarged. A 1440 pixel wide view gives 1280 /
        // 1440, a 1024 wide one stays at 1.
        const double s = std::min(1.0, 1280 / vw);
        EXPECT_DOUBLE_EQ(tab->shotScale, s);
        GdkPixbuf* image = decodeImage(result);
        ASSERT_TRUE(image);
        // Fractions of a pixel are cut off, not rounded, so the picture never reaches past the
        // visible area.
        const int W = int(std::floor(vw * s)), H = int(std::floor(vh * s));
        EXPECT_EQ(gdk_pixbuf_get_width(image), W);
        EXPECT_EQ(gdk_pixbuf_get_height(image), H);
        if (where == Where::workshop) {
            EXPECT_EQ(W, Workshop::width);
            EXPECT_EQ(H, Workshop::height);
        }

        // Each element in view carries its green tag just above its box's
        // top-left corner; the hidden ones have none.
        auto at = corners(tab);
        // All ten elements are numbered, also the link far below. The loop stops at 9 because that
        // tenth one has no place in the picture.
        ASSERT_EQ(at.size(), 10u);
        for (int n = 1; n <= 9; ++n) {
            // Page coordinates times s give picture pixels; boxes can lie on fractions, hence the
            // rounding.
            const int x = int(std::lround(at[n].first * s)), y = int(std::lround(at[n].second * s));
            // Looks at a strip 3 wide and 6 high that ends at the box's top edge. For the button
            // at (20, 80) with s = 1 that is x 20 to 22 and y 74 to 79. Twelve of the 18 pixels
            // are enough, which leaves room for the number's own pixels and JPEG blur.
            EXPECT_GE(test::greenPixels(image, x, y - 6, 3, 6), 12) << "element " << n;
        }
        // With s = 1 this area runs from (295, 172) to (355, 242), so it holds the corners of the
        // three hidden buttons and of the 1px link. One green pixel here would mean that one of
        // them got a frame.
        EXPECT_EQ(test::greenPixels(image, int(295 * s), int(172 * s), int(60 * s), int(70 * s)), 0);
        // The lower right quarter has no numbered element and must stay free of green.
        EXPECT_EQ(test::greenPixels(image, W / 2, H / 2, W / 2, H / 2), 0);
        g_object_unref(image);

        // The second number is the greatest scroll offset. In the workshop that is 4000 - 860 =
        // 3140.
        const std::string scroll = "0 von " + evaluate(tab, "document.documentElement.scrollHeight - innerHeight") + " px";
        auto lines = formLines();
        // The look lists only what its picture shows, so the link at 3000px goes; read_page below
        // still expects it.
        lines.pop_back();
        const std::string expected = "Titel: Formular\nAdresse: " + pages.url("/formular") + "\nTab: " +
                                     tab->shortId() + " · Scroll: " + scroll + "\nBild: " + std::to_string(W) + "×" +
                                     std::to_string(H) + " px (x/y für click beziehen sich auf dieses Bild).\n" +
                                     "## Elemente im Bild\n" + joined(lines) +
                                     "\n(weitere außerhalb – scroll oder read_page)";
        EXPECT_EQ(result["content"][1]["text"], expected);
        // Numbering follows document order: an unchanged page keeps its numbers.
        EXPECT_EQ(call("screenshot", Json::object(), session)["content"][1]["text"], expected);

        // The text section follows other rules than the element list: the transparent button and
        // the 1px link have no number, yet their words appear. Field values, select options and
        // the iframe's content do not.
        EXPECT_EQ(text(call("read_page", Json::object(), session)),
                  "Titel: Formular\nAdresse: " + pages.url("/formular") + "\nTab: " + tab->shortId() +
                      "\nScrollposition: " + scroll + "\n\n## Elemente\n" + joined(formLines()) +
                      "\n\n## Text\nZum ZielSendenGesperrtRolleDurchsichtigxVerdecktWeit unten\n");
        // Without this the workshop tab would still be open during the main window round.
        clearTabs();
    }
}

// At offset 2700 the link at 3000px stands 300px below the top edge, and every other numbered
// element is above the view. The link keeps number 10, because numbers count the whole document
// and not just the visible part.
TEST_F(LookTest, AScrolledPageMarksTheElementsAboveAsOutOfView) {
    auto tab = open("/formular", Where::workshop);
    evaluate(tab, "scrollTo(0, 2700)");
    auto result = call("look", Json::object(), session);
    const std::string shown = result["content"][1]["text"];
    EXPECT_NE(shown.find("Scroll: 2700 von 3140 px"), std::string::npos) << shown;
    // The heading is followed directly by [10], which also proves that no element above the view
    // is listed.
    EXPECT_TRUE(shown.ends_with("## Elemente im Bild\n[10] a → " + pages.url("/weit") +
                                " \"Weit unten\"\n(weitere außerhalb – scroll oder read_page)"))
        << shown;
    const std::string read = text(call("read_page", {{"only_elements", true}}, session));
    // The mark ·unten means out of view in either direction: this button now lies above the
    // picture and carries it too.
    EXPECT_NE(read.find("\n[2] button \"Senden\" ·unten\n"), std::string::npos) << read;
    // Now in view, the link has lost its mark, and with only_elements nothing comes after the
    // list.
    EXPECT_TRUE(read.ends_with("\"Weit unten\"")) << read;
}

// Covers both ends of the element list: none at all, and more than read_page will list.
TEST_F(LookTest, PagesWithoutAndWithTooManyElements) {
    pages.serve("/leer", "<title>Leer</title><p>Nur Text.</p>");
    std::string buttons = "<title>Knöpfe</title><style>button{display:block}</style>";
    // As blocks the buttons stand one below the other, so most of the 400 are out of view.
    for (int i = 1; i <= 400; ++i) buttons += "<button>K" + std::to_string(i) + "</button>";
    pages.serve("/knoepfe", buttons);

    open("/leer", Where::workshop);
    std::string shown = call("look", Json::object(), session)["content"][1]["text"];
    // With no elements the heading stays, but the hint about further ones is left out.
    EXPECT_TRUE(shown.ends_with("px (x/y für click beziehen sich auf dieses Bild).\n## Elemente im Bild\n")) << shown;

    open("/knoepfe", Where::workshop);
    auto read = splitKeepingEmpty(text(call("read_page", {{"only_elements", true}}, session)), '\n');
    // 350 elements and the closing line make at least 351 lines. The check comes first because the
    // next lines index from the end.
    ASSERT_GE(read.size(), 351u);
    EXPECT_EQ(read[read.size() - 2], "[350] button \"K350\" ·unten");
    EXPECT_EQ(read.back(), "… (weitere Elemente nach Scrollen)");
    shown = call("look", Json::object(), session)["content"][1]["text"];
    // The look ends with its usual hint and not with the line that closes a cut list.
    EXPECT_TRUE(shown.ends_with("\n(weitere außerhalb – scroll oder read_page)")) << shown;
    EXPECT_NE(shown.find("\n[1] button \"K1\"\n"), std::string::npos);
    EXPECT_EQ(shown.find("K350"), std::string::npos);
}

TEST_F(LookTest, AZoomedOutPageIsScaledDownToTheImage) {
    auto tab = open("/formular", Where::workshop);
    webkit_web_view_set_zoom_level(tab->webView(), 0.5);
    // The new zoom reaches the page's layout only after a while. A look taken too early could
    // still see 1280 CSS pixels and a scale of 1.
    ASSERT_TRUE(test::waitUntil([&] { return evaluate(tab, "innerWidth") == "2560"; }));
    auto result = call("look", Json::object(), session);
    ASSERT_FALSE(failed(result)) << result.dump();
    // 2560 CSS pixels have to fit into 1280, so the scale is 0.5, and the picture keeps the view's
    // 1280×860.
    EXPECT_DOUBLE_EQ(tab->shotScale, 0.5);
    GdkPixbuf* image = decodeImage(result);
    ASSERT_TRUE(image);
    EXPECT_EQ(gdk_pixbuf_get_width(image), 1280);
    EXPECT_EQ(gdk_pixbuf_get_height(image), 860);
    // The button at (20, 80) CSS pixels is drawn at (10, 40), and framed there.
    EXPECT_GE(test::greenPixels(image, 10, 34, 3, 6), 12);
    g_object_unref(image);
    EXPECT_NE(result["content"][1]["text"].get<std::string>().find("Bild: 1280×860 px"), std::string::npos);
}

// Checks how max_chars limits the text section and what a value of the wrong type does. The 13000
// digits make the text longer than the default of 12000 but shorter than the 20000 one case asks
// for.
TEST_F(LookTest, ReadPageTextBudget) {
    std::string body = "<title>Lang</title><pre>a\n\n\n\nb\n\n\nc</pre><p>";
    for (int i = 0; i < 1300; ++i) body += "0123456789";
    pages.serve("/lang", body);
    auto tab = open("/lang", Where::workshop);
    // The expected length is counted after runs of three or more line breaks have shrunk to two.
    // JavaScript counts UTF-16 units and size() counts bytes; they agree here because the text is
    // ASCII.
    const std::size_t whole = std::stoul(evaluate(tab, R"(document.body.innerText.replace(/\n{3,}/g, "\n\n").length)"));
    ASSERT_GT(whole, 13000u);
    struct Case {
        Json args;
        // Strings and fractions count as no number and give 12000, a negative number gives 0, and
        // "ja" is not true, so the text stays.
        std::optional<std::size_t> textLength;  // none: no text section
    } cases[] = {
        {Json::object(), 12000},
        {{{"max_chars", 5}}, 5},
        {{{"max_chars", 0}}, 0},
        {{{"max_chars", -3}}, 0},
        {{{"max_chars", "5000"}}, 12000},
        {{{"max_chars", 5.5}}, 12000},
        {{{"max_chars", 20000}}, whole},
        {{{"only_elements", true}, {"max_chars", 5}}, std::nullopt},
        {{{"only_elements", "ja"}, {"max_chars", 5}}, 5},
    };
    for (const auto& c : cases) {
        const std::string read = text(call("read_page", c.args, session));
        const auto at = read.find("\n\n## Text\n");
        if (!c.textLength) {
            EXPECT_EQ(at, std::string::npos) << c.args.dump();
            // The page has no elements, so the bare heading is the very end.
            EXPECT_TRUE(read.ends_with("## Elemente")) << c.args.dump();
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.args.dump();
        // The heading with its line breaks is 10 characters long.
        const std::string section = read.substr(at + 10);
        EXPECT_EQ(section.size(), *c.textLength) << c.args.dump();
        // Line breaks are shrunk before the text is cut. A limit of 5 gives "a", two breaks, "b"
        // and one break; cutting first would leave only "a" and breaks.
        EXPECT_TRUE(section.starts_with(std::string("a\n\nb\n\nc").substr(0, *c.textLength))) << c.args.dump();
    }
}

}  // namespace
}  // namespace kv
