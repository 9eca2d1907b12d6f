// scroll through the endpoint: wheel events that move the page, the script
// that moves it when the wheel cannot, and scrolling to an element.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/web_config.h"
#include "endpoint_fixture.h"
#include "support/wait.h"

namespace kv {
namespace {

using test::EndpointTest;

// Both buttons are positioned absolutely, so the 5000px block alone sets the height and the scroll
// range is 5000 minus the window height. "Mitte" spans 2400 to 2440, far enough from both ends to
// be centred. The listener counts wheel events in the page's global wheels, which tests reset and
// read.
constexpr const char* longPage = R"(<!doctype html><title>Lang</title><style>body{margin:0}</style>
<script>var wheels = 0; addEventListener("wheel", () => wheels++);</script>
<button style="position:absolute;left:20px;top:40px">Oben</button>
<button style="position:absolute;left:20px;top:2400px;width:120px;height:40px">Mitte</button>
<div style="height:5000px"></div>)";

// Swallows every wheel event; only a script moves it.
constexpr const char* stuckPage = R"(<!doctype html><title>Fest</title><style>body{margin:0}</style>
<script>var wheels = 0; addEventListener("wheel", (e) => { wheels++; e.preventDefault(); }, {passive: false});</script>
<div style="height:5000px"></div>)";

// One paragraph fits in the window, so the scroll range is 0.
constexpr const char* shortPage = "<!doctype html><title>Kurz</title><p>Nichts zu scrollen.</p>";

class ScrollToolTest : public EndpointTest {
protected:
    void SetUp() override {
        EndpointTest::SetUp();
        pages.serve("/lang", longPage);
        pages.serve("/fest", stuckPage);
        pages.serve("/kurz", shortPage);
    }
    // Parses the script's result as text and rounds it to a whole number; std::stod throws if the
    // result is not numeric. This overload hides the base class's number(), which therefore has to
    // be called with its class name.
    static long number(const Browser::TabPtr& tab, const char* expression) {
        return std::lround(std::stod(evaluate(tab, expression)));
    }
    static std::string position(long y, long max) {
        return "Position " + std::to_string(y) + " von " + std::to_string(max) + " px";
    }
    // The answer without the title and address that follow it.
    static std::string answerOf(const Json& result) {
        const std::string all = text(result);
        // Without the separator, find gives npos and substr returns the whole text, so answers
        // lacking that tail pass through unchanged.
        return all.substr(0, all.find(" – Jetzt: "));
    }
};

TEST_F(ScrollToolTest, TheWheelMovesThePageByTheAskedDistance) {
    auto tab = open("/lang", Where::mainWindow);
    const long vh = number(tab, "innerHeight");
    const long max = number(tab, "document.documentElement.scrollHeight - innerHeight");
    // The default step is four fifths of the window height, truncated: a height of 701 gives 560.8
    // and so 560.
    const long step = long(0.8 * double(vh));
    struct Case {
        long start;
        Json args;
        long expected;
    };
    // With "top" the amount is ignored. An unknown direction or one of the wrong type scrolls
    // down, and an amount given as a string falls back to the default step. An amount of 0 stays
    // put, and a negative one reverses the direction: 300 with -100 ends at 200.
    const Case cases[] = {
        {0, Json::object(), step},
        {1000, {{"direction", "up"}, {"amount", 300}}, 700},
        {1000, {{"direction", "up"}}, 1000 - step},
        {1000, {{"direction", "top"}, {"amount", 50}}, 0},
        {0, {{"direction", "bottom"}}, max},
        {0, {{"direction", "Down"}, {"amount", 200}}, 200},
        {0, {{"direction", "left"}, {"amount", 200}}, 200},
        {0, {{"direction", 5}, {"amount", 200}}, 200},
        {0, {{"amount", "300"}}, step},
        {500, {{"amount", 0}}, 500},
        {300, {{"amount", -100}}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump() + " from " + std::to_string(c.start));
        evaluate(tab, "scrollTo(0, " + std::to_string(c.start) + ")");
        // The case is const, so the look flag is added to a copy.
        Json args = c.args;
        args["look"] = false;
        auto result = post("scroll", args);
        ASSERT_FALSE(failed(result)) << result.dump();
        const long y = number(tab, "scrollY");
        // The wheel's steps are whole pixels of the engine's own unit.
        EXPECT_NEAR(y, c.expected, 8);
        // The answer is compared with the position just measured, not with the expected one, so
        // the tolerance covers the movement but not the reported number.
        EXPECT_EQ(answerOf(result), position(y, max));
    }
}

TEST_F(ScrollToolTest, AHugeDistanceIsCutToWhatThePageCanScroll) {
    auto tab = open("/lang", Where::mainWindow);
    const long vh = number(tab, "innerHeight");
    const long max = number(tab, "document.documentElement.scrollHeight - innerHeight");
    // 1e300 fits no integer type. 5e6 does, but at 120 a step it would take over 41000 wheel
    // events if it were not cut.
    for (const double amount : {1e300, 5e6}) {
        SCOPED_TRACE(amount);
        evaluate(tab, "scrollTo(0, 0); wheels = 0");
        auto result = post("scroll", {{"amount", amount}, {"look", false}});
        EXPECT_EQ(answerOf(result), position(max, max));
        // Steps of about 120 view points over the page's length and one screen.
        EXPECT_LE(number(tab, "wheels"), (max + vh + 10) / 120 + 2);
        // The page is now at its end, so the way up covers the full range again and gets a fresh
        // count. Range plus window height is 5000, which makes the bound 5010 / 120 + 2 = 43
        // events.
        evaluate(tab, "wheels = 0");
        result = post("scroll", {{"direction", "up"}, {"amount", amount}, {"look", false}});
        EXPECT_EQ(answerOf(result), position(0, max));
        EXPECT_LE(number(tab, "wheels"), (max + vh + 10) / 120 + 2);
    }
    // A distance that is no finite number counts as none: one step.
    evaluate(tab, "scrollTo(0, 0)");
    // JSON text cannot express infinity, so this request goes through call with the session
    // instead of post.
    auto result = call("scroll", {{"amount", std::numeric_limits<double>::infinity()}, {"look", false}}, session);
    EXPECT_NEAR(number(tab, "scrollY"), long(0.8 * double(vh)), 8) << result.dump();
}

TEST_F(ScrollToolTest, NoPositionIsBeyondReason) {
    auto tab = open("/lang", Where::workshop);
    const long max = number(tab, "document.documentElement.scrollHeight - innerHeight");
    // The property stays configurable so that a later defineProperty in the same script world can
    // replace the getter; otherwise that call would throw.
    const std::string absurd = "Object.defineProperty(window, 'scrollY', {get: () => 1e308, configurable: true});";
    // What the page claims in its own world does not reach the tool.
    evaluate(tab, absurd);
    auto result = post("scroll", {{"look", false}});
    // scrollY now lies in the page's own world, so the true position is read from scrollTop.
    const long y = number(tab, "document.documentElement.scrollTop");
    EXPECT_GT(y, 0);
    EXPECT_EQ(answerOf(result), position(y, max));
    // Numbers past any page still make a position, not an overflow.
    evaluate(tab, absurd + " 0", WebConfig::scriptWorld);
    // The expected number is 2^63 - 1024, the largest double below 2^63; the next double no longer
    // fits a signed 64-bit integer.
    EXPECT_EQ(answerOf(post("scroll", {{"look", false}})), "Position 9223372036854774784 von " + std::to_string(max) + " px");
    // NaN has to come out as position 0. The trailing 0 gives the script a plain number as its
    // value instead of the window object.
    evaluate(tab, "Object.defineProperty(window, 'scrollY', {get: () => NaN}); 0", WebConfig::scriptWorld);
    auto look = post("look");
    // The text is read from the second content entry, so the size must be confirmed before
    // indexing.
    ASSERT_EQ(look["content"].size(), 2u) << look.dump();
    const std::string lines = look["content"][1]["text"];
    EXPECT_NE(lines.find(" · Scroll: 0 von " + std::to_string(max) + " px\n"), std::string::npos) << lines;
}

TEST_F(ScrollToolTest, APageThatSwallowsTheWheelIsScrolledByScript) {
    auto tab = open("/fest", Where::mainWindow);
    const long vh = number(tab, "innerHeight");
    const long max = number(tab, "document.documentElement.scrollHeight - innerHeight");
    auto result = post("scroll", {{"look", false}});
    // The counter proves that the wheel was tried before the script took over.
    EXPECT_GT(number(tab, "wheels"), 0);
    // A script scroll lands exactly on the truncated step, so no tolerance is needed here, unlike
    // with the wheel.
    EXPECT_EQ(number(tab, "scrollY"), long(std::trunc(0.8 * double(vh))));
    EXPECT_EQ(answerOf(result), position(long(std::trunc(0.8 * double(vh))), max));

    result = post("scroll", {{"direction", "bottom"}, {"look", false}});
    EXPECT_EQ(answerOf(result), position(max, max));
}

TEST_F(ScrollToolTest, EndsOfThePage) {
    auto tab = open("/lang", Where::mainWindow);
    const long max = number(tab, "document.documentElement.scrollHeight - innerHeight");
    // Already at the top: the wheel does nothing, the script's -10 neither.
    EXPECT_EQ(answerOf(post("scroll", {{"direction", "top"}, {"look", false}})), position(0, max));
    open("/kurz", Where::mainWindow);
    EXPECT_EQ(answerOf(post("scroll", {{"direction", "bottom"}, {"look", false}})), position(0, 0));
}

TEST_F(ScrollToolTest, AZoomedPageGetsTheWheelDistanceInViewPoints) {
    auto tab = open("/lang", Where::mainWindow);
    const long width = number(tab, "innerWidth");
    webkit_web_view_set_zoom_level(tab->webView(), 0.5);
    // The zoom reaches the page asynchronously. At half zoom the same view holds twice as many
    // page pixels, so a doubled innerWidth shows that it has taken effect.
    ASSERT_TRUE(test::waitUntil([&] { return number(tab, "innerWidth") == 2 * width; }));
    evaluate(tab, "scrollTo(0, 1000)");
    post("scroll", {{"direction", "up"}, {"amount", 300}, {"look", false}});
    // The amount counts page pixels: 300 of them are 150 view points at this zoom. Sent
    // unconverted, 300 view points would move the page by 600 and leave it at 400.
    EXPECT_NEAR(number(tab, "scrollY"), 700, 8);
}

TEST_F(ScrollToolTest, AnElementIsBroughtToTheMiddle) {
    auto tab = open("/lang", Where::mainWindow);
    // Gives the page's elements the data-kv numbers that the element argument and the query below
    // refer to.
    EndpointTest::number();
    const long vh = number(tab, "innerHeight");
    // An element takes precedence: the direction and amount sent along must have no effect.
    auto result = post("scroll", {{"element", "[2]"}, {"direction", "top"}, {"amount", 5}, {"look", false}});
    ASSERT_FALSE(failed(result)) << result.dump();
    EXPECT_EQ(answerOf(result), "Zu „Mitte“ gescrollt");
    // The button's centre lies at 2420 in the page, so in a window 800 high the scroll position
    // becomes 2020 and the centre appears at 400.
    const long middle = number(tab, "(() => { const r = document.querySelector('[data-kv=\"2\"]').getBoundingClientRect();"
                                    " return r.top + r.height / 2; })()");
    EXPECT_NEAR(middle, vh / 2, 1);
    // The pointer is optional and is dereferenced next, so its absence has to end the test here.
    ASSERT_TRUE(tab->agentPointer.get());
    EXPECT_NEAR(tab->agentPointer.get()->y, vh / 2.0, 1);

    // An unknown element must fail before anything moves, so the position and a cleared wheel
    // count are compared after the call.
    const long before = number(tab, "scrollY");
    evaluate(tab, "wheels = 0");
    result = post("scroll", {{"element", 99}});
    EXPECT_TRUE(failed(result));
    EXPECT_EQ(text(result), "Element [99] nicht gefunden – Seite hat sich geändert, look oder read_page neu aufrufen.");
    EXPECT_EQ(number(tab, "scrollY"), before);
    EXPECT_EQ(number(tab, "wheels"), 0);
}

}  // namespace
}  // namespace kv
