// click, hover and drag through the endpoint on real pages: the page sees
// trusted events where the element lies, and the answers name what was hit.
#include <gtest/gtest.h>

#include "endpoint_fixture.h"
#include "support/wait.h"

namespace kv {
namespace {

using test::EndpointTest;

// Records each pointer event as "type:target id:trusted:x,y:modifiers:detail".
constexpr const char* recorder = R"(<script>
var log = [];
function rec(e) {
  log.push(e.type + ":" + e.target.id + ":" + e.isTrusted + ":" + Math.round(e.clientX) + "," + Math.round(e.clientY) +
           ":" + (e.ctrlKey ? "c" : "") + (e.shiftKey ? "s" : "") + (e.altKey ? "a" : "") + ":" + e.detail);
}
for (const t of ["click", "dblclick", "mousedown", "mouseup", "mouseover"]) addEventListener(t, rec, true);
</script>)";

// Fixed positions without a body margin make the expected points computable. The first button
// spans 20 to 120 across and 40 to 70 down, so its centre is 70,55. The second has its centre at
// 70,135, beneath the banner, which covers 110 to 160 down and is painted on top because it comes
// later in the page.
const std::string buttonsPage = std::string("<!doctype html><title>Knöpfe</title><style>body{margin:0;font:16px sans-serif}"
                                             ".at{position:absolute}</style>") + recorder + R"(
<button id=senden class=at style="left:20px;top:40px;width:100px;height:30px">Senden</button>
<button id=unten class=at style="left:20px;top:120px;width:100px;height:30px">Verdeckt</button>
<div id=banner class=at style="left:0;top:110px;width:300px;height:50px;background:#eee"></div>)";

// Two pairs of drag handles: a and b close enough to share the view, c and
// d too far apart for that.
const std::string handlesPage = std::string("<!doctype html><title>Ziehen</title><style>body{margin:0}"
                                            ".at{position:absolute;width:100px;height:30px}</style>") + recorder + R"(
<div id=c class=at role=button style="left:20px;top:100px">Fern</div>
<div id=a class=at role=button style="left:20px;top:600px">Start</div>
<div id=b class=at role=button style="left:20px;top:1000px">Ende</div>
<div id=d class=at role=button style="left:20px;top:2500px">Ganz unten</div>
<div style="height:3000px"></div>)";

// Each test opens a page, has its elements numbered, calls a tool through the endpoint and then
// compares two accounts: the tool's answer and the log the page kept. Numbering comes before any
// call that names an element, and the log is emptied just before the action, so that earlier
// pointer events do not count.
class PointerToolsTest : public EndpointTest {
protected:
    void SetUp() override {
        EndpointTest::SetUp();
        pages.serve("/knoepfe", buttonsPage);
        pages.serve("/ziehen", handlesPage);
    }
    // The ending an answer carries when no look is wanted: the page's title and address as they
    // are at the time of the call. It has to be evaluated after the tool has run.
    std::string now(const Browser::TabPtr& tab) const { return " – Jetzt: " + tab->displayTitle() + " – " + tab->url.get().value_or(""); }
    // The log's entries of one event type.
    std::string events(const Browser::TabPtr& tab, const std::string& type) {
        std::string out;
        // The colon is part of the comparison, which must match at the start of the entry, so
        // asking for "click" does not return "dblclick". The entries keep their order and are
        // joined by one space.
        for (const auto& entry : splitWords(pageLog(tab)))
            if (entry.rfind(type + ":", 0) == 0) out += (out.empty() ? "" : " ") + entry;
        return out;
    }
    static std::vector<std::string> splitWords(const std::string& text) {
        std::vector<std::string> out;
        std::string word;
        for (char c : text) {
            if (c == ' ') {
                // Hands the finished word over and empties it in one step. Testing for an empty
                // word first keeps leading or repeated spaces from producing empty entries.
                if (!word.empty()) out.push_back(std::exchange(word, ""));
            } else {
                word += c;
            }
        }
        if (!word.empty()) out.push_back(word);
        return out;
    }
};

TEST_F(PointerToolsTest, ClickSendsATrustedClickAtTheTarget) {
    auto tab = open("/knoepfe", Where::mainWindow);
    number();
    struct Case {
        Json args;
        std::string answer;
        std::string clicks;  // click and dblclick entries of the page's log
    };
    // An element may be given as 1, as "[1]" or as 1.7, which is cut to 1. "Cmd" arrives at the
    // page as the control key and "ALT" works in capitals, while "ctrl" sets no modifier. A double
    // click needs a real true, so the text "true" gives a single click. For the covered button the
    // answer names both the button and the banner that received the click.
    const Case cases[] = {
        {{{"element", 1}}, "Geklickt auf „Senden“", "click:senden:true:70,55::1"},
        {{{"element", "[1]"}, {"modifiers", "Cmd+Shift"}}, "Geklickt auf „Senden“", "click:senden:true:70,55:cs:1"},
        {{{"element", 1.7}, {"modifiers", "ALT"}}, "Geklickt auf „Senden“", "click:senden:true:70,55:a:1"},
        {{{"element", 1}, {"modifiers", "ctrl"}}, "Geklickt auf „Senden“", "click:senden:true:70,55::1"},
        {{{"element", 1}, {"double", true}},
         "Geklickt auf „Senden“",
         "click:senden:true:70,55::1 click:senden:true:70,55::2 dblclick:senden:true:70,55::2"},
        {{{"element", 1}, {"double", "true"}}, "Geklickt auf „Senden“", "click:senden:true:70,55::1"},
        {{{"x", 200}, {"y", 20}}, "Geklickt", "click::true:200,20::1"},
        {{{"element", 2}},
         "Geklickt auf „Verdeckt“ (Achtung: an der Stelle lag div#banner obenauf – evtl. ein Dialog/Banner)",
         "click:banner:true:70,135::1"},
    };
    // The counter goes up by one for each call, including the double click, although the page then
    // sees two click events.
    std::int64_t clicks = tab->agentClicks.get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        evaluate(tab, "log = []");
        Json args = c.args;
        // Added to each case here so that the answer ends with the title and address instead of
        // being followed by a picture.
        args["look"] = false;
        auto result = post("click", args);
        ASSERT_FALSE(failed(result)) << result.dump();
        EXPECT_EQ(text(result), c.answer + now(tab));
        // Puts all click entries before the dblclick ones, whatever their order in the log; the
        // expected strings are written the same way.
        std::string seen = events(tab, "click");
        if (auto d = events(tab, "dblclick"); !d.empty()) seen += " " + d;
        EXPECT_EQ(seen, c.clicks);
        EXPECT_EQ(tab->agentClicks.get(), ++clicks);
    }
    // The pointer stays where the last click went, in view points.
    ASSERT_TRUE(tab->agentPointer.get());
    // The last case clicked the covered button, whose centre lies 135 down. The tolerance of 1
    // allows for rounding.
    EXPECT_NEAR(tab->agentPointer.get()->y, 135, 1);

    // With the look flag, the fresh look follows the text.
    auto result = post("click", {{"element", 1}});
    // The look is on by default and adds two parts after the text, the first of them an image. The
    // text then leaves out the title and address.
    ASSERT_EQ(result["content"].size(), 3u) << result.dump();
    EXPECT_EQ(text(result), "Geklickt auf „Senden“");
    EXPECT_EQ(result["content"][1]["type"], "image");
}

TEST_F(PointerToolsTest, MissingAndVanishedTargetsSendNothing) {
    auto tab = open("/knoepfe", Where::mainWindow);
    number();
    const std::string missing = "Ziel fehlt: element oder x/y aus dem letzten look-Bild angeben.";
    const std::string gone = "Element [99] nicht gefunden – Seite hat sich geändert, look oder read_page neu aufrufen.";
    // A point needs both x and y as numbers, so a lone x and the text "10" count as missing. A
    // given element takes precedence: when [99] is gone, the valid point beside it is not used
    // instead. For a drag, both ends are checked before the button is pressed.
    const std::tuple<const char*, Json, std::string> cases[] = {
        {"click", Json::object(), missing},
        {"click", {{"x", 10}}, missing},
        {"click", {{"x", "10"}, {"y", 10}}, missing},
        {"click", {{"element", 99}}, gone},
        {"click", {{"element", "[99]"}, {"x", 10}, {"y", 10}}, gone},
        {"hover", Json::object(), missing},
        {"hover", {{"element", 99}}, gone},
        {"drag", Json::object(), missing},
        {"drag", {{"from_element", 1}}, missing},
        {"drag", {{"from_x", 5}, {"from_y", 5}, {"to_element", 99}}, gone},
        {"drag", {{"from_element", 99}, {"to_x", 5}, {"to_y", 5}}, gone},
    };
    evaluate(tab, "log = []");
    const auto clicks = tab->agentClicks.get();
    for (const auto& [tool, args, message] : cases) {
        SCOPED_TRACE(std::string(tool) + " " + args.dump());
        auto result = post(tool, args);
        EXPECT_TRUE(failed(result));
        EXPECT_EQ(text(result), message);
    }
    // An attempted drag would show as a press and not necessarily as a click, so both kinds are
    // checked.
    EXPECT_EQ(events(tab, "mousedown"), "");
    EXPECT_EQ(events(tab, "click"), "");
    EXPECT_EQ(tab->agentClicks.get(), clicks);
}

TEST_F(PointerToolsTest, HoverInTheWorkshopAlsoReachesThePageByScript) {
    auto tab = open("/knoepfe", Where::workshop);
    number();
    evaluate(tab, "log = []");
    const auto clicks = tab->agentClicks.get();
    EXPECT_EQ(text(post("hover", {{"element", 1}, {"look", false}})), "Zeiger über „Senden“" + now(tab));
    // The script's events are the untrusted ones.
    EXPECT_NE(events(tab, "mouseover").find("mouseover:senden:false:70,55"), std::string::npos) << pageLog(tab);
    EXPECT_EQ(events(tab, "click"), "");
    // Hovering moves the pointer but does not count as a click.
    EXPECT_EQ(tab->agentClicks.get(), clicks);

    evaluate(tab, "log = []");
    // The point lies above both the covered button and the banner, and the event goes to the
    // banner on top. An answer for a bare point does not name what lies there.
    EXPECT_EQ(text(post("hover", {{"x", 60}, {"y", 130}, {"look", false}})), "Zeiger über der Stelle" + now(tab));
    EXPECT_NE(events(tab, "mouseover").find("mouseover:banner:false:60,130"), std::string::npos) << pageLog(tab);
}

TEST_F(PointerToolsTest, DragPressesAtTheStartAndReleasesAtTheEnd) {
    auto tab = open("/ziehen", Where::workshop);
    number();
    // Counts the moves made while the main button alone is held, which is what a page needs to
    // recognise a drag. Moves before the press or after the release are left out.
    evaluate(tab, "moves = 0; addEventListener('mousemove', (e) => { if (e.buttons === 1) moves++; })");
    EXPECT_EQ(text(post("drag", {{"from_x", 50}, {"from_y", 50}, {"to_x", 250}, {"to_y", 80}, {"look", false}})),
              "Gezogen" + now(tab));
    // Nothing with an id lies at either point, so the field between the first two colons is empty.
    EXPECT_EQ(events(tab, "mousedown"), "mousedown::true:50,50::1");
    EXPECT_EQ(events(tab, "mouseup"), "mouseup::true:250,80::1");
    // 14 moves go out; the engine may merge those that arrive while the page is busy.
    const int moves = std::stoi(evaluate(tab, "moves"));
    EXPECT_GE(moves, 2);
    EXPECT_LE(moves, 14);
    ASSERT_TRUE(tab->agentPointer.get());
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ(*tab->agentPointer.get(), (PagePoint{250, 80}));
}

TEST_F(PointerToolsTest, TheDragsPointerGlidesEvenlyToTheEnd) {
    auto tab = open("/ziehen", Where::workshop);
    number();
    // How the window is asked to move the pointer, move by move.
    std::vector<std::pair<PagePoint, double>> moves;
    // Notes each new position together with the glide time valid at that moment; reading the time
    // after the drag would give 0. An empty pointer is skipped.
    auto watching = tab->agentPointer.observe([&] {
        if (tab->agentPointer.get()) moves.emplace_back(*tab->agentPointer.get(), tab->glideSeconds());
    });
    ASSERT_FALSE(failed(post("drag", {{"from_x", 50}, {"from_y", 50}, {"to_x", 250}, {"to_y", 80}, {"look", false}})));
    // Stops recording before the list is examined, so no later pointer change adds to it.
    watching.disconnect();
    ASSERT_FALSE(moves.empty());
    // The spring brings it to the start; from there it glides for 0.4 s.
    EXPECT_EQ(moves.back(), std::make_pair(PagePoint{250, 80}, 0.4));
    // Every move but the last is asked for without a glide. Comparing i + 1 with the size keeps
    // the last one out without subtracting from an unsigned number.
    for (std::size_t i = 0; i + 1 < moves.size(); ++i) EXPECT_EQ(moves[i].second, 0.0) << i;
    EXPECT_EQ(moves[moves.size() - 2].first, (PagePoint{50, 50}));
    // The glide time is back at 0 after the drag, so a later move does not inherit it.
    EXPECT_EQ(tab->glideSeconds(), 0.0);
}

// Once armed, the page closes its own tab at a press, a wheel turn, or the
// pointer coming to the button's centre: only the tools' own events, none
// that the display's pointer may send.
constexpr const char* closingPage = R"(<!doctype html><title>Schließt</title><style>body{margin:0}</style>
<button style="position:absolute;left:20px;top:40px;width:100px;height:30px">Weg</button>
<div style="height:3000px"></div>
<script>var armed = false;
const close = () => { if (armed) window.close(); };
addEventListener("mousedown", close);
addEventListener("wheel", close);
addEventListener("mousemove", (e) => { if (e.clientX === 70 && e.clientY === 55) close(); });</script>)";

// Runs every tool against a page that closes its tab during the action, in both places a tab can
// live. The click and the drag set it off by their press, the hover by reaching 70,55 and the
// scroll by its wheel turn. The calls that would normally add a look matter most here, since that
// step comes after the tab has gone.
TEST_F(PointerToolsTest, AToolWhoseTabIsClosedMeanwhileSaysSoAndWakesNothing) {
    pages.serve("/schliesst", closingPage);
    struct Case {
        const char* tool;
        Json args;
    } cases[] = {
        {"click", {{"element", 1}}},
        {"click", {{"x", 50}, {"y", 50}, {"look", false}}},
        {"hover", {{"element", 1}}},
        {"drag", {{"from_x", 50}, {"from_y", 50}, {"to_x", 250}, {"to_y", 80}}},
        {"scroll", Json::object()},
    };
    for (const auto& c : cases) {
        for (const auto where : {Where::mainWindow, Where::workshop}) {
            SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
            auto tab = open("/schliesst", where);
            number();
            // Armed after the page has been opened and numbered, so none of the preparation can
            // close the tab.
            evaluate(tab, "armed = true");
            auto result = post(c.tool, c.args);
            EXPECT_TRUE(failed(result)) << result.dump();
            EXPECT_EQ(text(result), "Der Tab wurde inzwischen geschlossen – in ihm geschieht nichts mehr.");
            EXPECT_FALSE(browser().tab(tab->id));
            // The test's own pointer keeps the tab object alive after the browser has dropped it,
            // which makes it possible to see that no web view was created for it again.
            EXPECT_FALSE(tab->webView()) << "the closed tab was woken";
        }
    }
}

TEST_F(PointerToolsTest, DragBetweenElementsPressesWhereTheStartLiesOnceTheEndIsInView) {
    auto tab = open("/ziehen", Where::workshop);
    number();
    // Scrolling the end [3] into view moves the start [2] up; the press
    // lands on the start, not where it lay before.
    evaluate(tab, "log = []");
    auto result = post("drag", {{"from_element", 2}, {"to_element", 3}, {"look", false}});
    ASSERT_FALSE(failed(result)) << result.dump();
    // Compares just the type and the target's id, "mousedown:a:" being 12 characters long. The
    // coordinates are left out because they depend on how far the page was scrolled.
    EXPECT_EQ(events(tab, "mousedown").substr(0, 12), "mousedown:a:") << pageLog(tab);
    EXPECT_EQ(events(tab, "mouseup").substr(0, 10), "mouseup:b:") << pageLog(tab);

    // [1] and [4] never share the view: no press at a stale point.
    evaluate(tab, "log = []");
    // The two handles span from 100 to 2530 on the page, far more than the height of the view. The
    // call has to fail before the press, because a button already held down would leave half a
    // drag behind.
    result = post("drag", {{"from_element", 1}, {"to_element", 4}, {"look", false}});
    EXPECT_TRUE(failed(result));
    EXPECT_EQ(text(result), "Start [1] und Ziel [4] passen nicht zugleich ins Bild – Ziehen nicht möglich.");
    EXPECT_EQ(events(tab, "mousedown"), "");
    EXPECT_EQ(events(tab, "mouseup"), "");
}

TEST_F(PointerToolsTest, ClickAndScrollInABackgroundConversation) {
    // Stands for the page the user is looking at. The last check needs it to be selected before
    // the background tab starts to work.
    auto shown = addTab("about:blank", /*select=*/true);
    auto tab = open("/ziehen", Where::workshop);
    number();
    evaluate(tab, "log = []");
    // [2] lies below the fold: the click scrolls it into view first.
    auto result = post("click", {{"element", 2}});
    ASSERT_FALSE(failed(result)) << result.dump();
    EXPECT_EQ(text(result), "Geklickt auf „Start“");
    EXPECT_EQ(result["content"][1]["type"], "image");
    // The handle's middle is at 615 on the page and the click arrives at 430, half of the view's
    // height of 860. So the page was scrolled by 185 to bring the target to the middle.
    EXPECT_EQ(events(tab, "click"), "click:a:true:70,430::1");

    // Undoes the scrolling the click caused, so that the position read below equals the distance
    // of one scroll.
    evaluate(tab, "scrollTo(0, 0)");
    // Without further arguments the tool scrolls down by about 0.8 of the view, here 688 px. The
    // tolerance of 8 leaves room for the engine's rounding.
    result = post("scroll", {{"look", false}});
    // The greatest possible scroll position is the page's height less that of the view, and this
    // is the total the answer reports.
    const std::string max = evaluate(tab, "document.documentElement.scrollHeight - innerHeight");
    const std::string y = evaluate(tab, "scrollY");
    EXPECT_NEAR(std::stod(y), 0.8 * 860, 8);
    EXPECT_EQ(text(result), "Position " + y + " von " + max + " px" + now(tab));
    // The user's tab stays in front.
    EXPECT_EQ(browser().selectedID.get(), shown->id);
}

}  // namespace
}  // namespace kv
