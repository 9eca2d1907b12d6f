// Turning a tool's element number or image point into a point of the web
// view: the argument forms, the scales between page, image and view, and
// what the rect script tells about the element.
#include <gtest/gtest.h>

#include "mcp/tool_results.h"
#include "page_fixture.h"
#include "support/wait.h"
#include "tools/element_target.h"
#include "tools/page_tools.h"

namespace kv {
namespace {

using test::PageTest;

TEST(ElementArg, TheFormsOfAnElementNumber) {
    struct Case {
        Json value;
        std::optional<std::int64_t> number;
    } cases[] = {
        {7, 7},
        {7.0, 7},
        {7.6, 7},
        {-3.7, -3},
        {"7", 7},
        {"[7]", 7},
        {" [ 7 ] ", 7},
        {"[[7]]", 7},
        {"+12", 12},
        {"-5", -5},
        {9223372036854775807LL, 9223372036854775807LL},
        {"7a", std::nullopt},
        {"#7", std::nullopt},
        {"[1 2]", std::nullopt},
        {"\t7", std::nullopt},
        {"+-5", std::nullopt},
        {"", std::nullopt},
        {"[ ]", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {18446744073709551615ULL, std::nullopt},
        {1e300, std::nullopt},
        {nullptr, std::nullopt},
        {true, std::nullopt},
        {Json::array({7}), std::nullopt},
        {Json{{"n", 7}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tools::elementArg({{"element", c.value}}, "element"), c.number) << c.value.dump();
    EXPECT_EQ(Tools::elementArg(Json::object(), "element"), std::nullopt);
    EXPECT_EQ(Tools::elementArg({{"from_element", 3}}, "element"), std::nullopt);
    EXPECT_EQ(Tools::elementArg({{"from_element", 3}}, "from_element"), 3);
    EXPECT_EQ(Tools::elementArg(Json::array({7}), "element"), std::nullopt);
}

constexpr const char* targetPage = R"(<!doctype html><title>Ziele</title><style>
body{margin:0;font:16px sans-serif} .at{position:absolute;margin:0;padding:0;border:0}
</style>
<button class=at style="left:10px;top:20px;width:100px;height:40px">Knopf</button>
<input class=at style="left:10px;top:80px;width:100px;height:20px" type=password value=geheim>
<button id=unten class=at style="left:200px;top:20px;width:60px;height:20px">Verdeckt</button>
<div id=decke class=at style="left:190px;top:10px;width:100px;height:40px;background:#fff"></div>)";

// The page in a web view of its own size, off screen.
class ElementTargetTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        pages.serve("/ziele", targetPage);
        pages.serve("/lang", "<title>Lang</title><style>body{margin:0}</style><div style='height:3000px'></div>"
                             "<button style='display:block;height:40px'>Weit unten</button><div style='height:3000px'></div>");
    }
    void TearDown() override {
        clearTabs();
        if (window) {
            // Never destroy a window that still holds a web view.
            if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window))) gtk_container_remove(GTK_CONTAINER(window), child);
            gtk_widget_destroy(window);
        }
        PageTest::TearDown();
    }

    Browser::TabPtr openSized(const std::string& path, int width, int height, double zoom) {
        auto tab = addTab(pages.url(path));
        session = conversation(/*background=*/true);
        session->currentTabID.set(tab->id);
        window = gtk_offscreen_window_new();
        gtk_widget_set_size_request(window, width, height);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(tab->webView()));
        gtk_widget_show_all(window);
        webkit_web_view_set_zoom_level(tab->webView(), zoom);
        EXPECT_TRUE(test::waitUntil([&] {
            return !webkit_web_view_is_loading(tab->webView()) &&
                   gtk_widget_get_allocated_width(GTK_WIDGET(tab->webView())) == width;
        }));
        // Numbers the elements, as a look or read_page does first.
        EXPECT_FALSE(failed(call("read_page", Json::object(), session)));
        return tab;
    }

    Tools::Target point(const Browser::TabPtr& tab, Json args, const std::string& prefix = "") {
        return runSync(Tools::point(std::move(args), tab, prefix));
    }
    std::string pointError(const Browser::TabPtr& tab, Json args) {
        try {
            point(tab, std::move(args));
        } catch (const Tools::ToolError& e) {
            return e.message;
        }
        return "(kein Fehler)";
    }

    GtkWidget* window = nullptr;
};

TEST_F(ElementTargetTest, AnElementOnAPageWiderThanItsView) {
    // 1000 CSS pixels shown 500 points wide: the button (10, 20, 100 × 40)
    // has its centre at (60, 40) CSS pixels, (30, 20) in the view.
    auto tab = openSized("/ziele", 500, 400, 0.5);
    ASSERT_EQ(evaluate(tab, "innerWidth"), "1000");
    auto target = point(tab, {{"element", 1}});
    EXPECT_DOUBLE_EQ(target.point.x, 30);
    EXPECT_DOUBLE_EQ(target.point.y, 20);
    EXPECT_EQ(target.label, "Knopf");
    EXPECT_EQ(target.cover, "");
    // The element number wins over x/y, in any of its forms.
    target = point(tab, {{"element", "[1]"}, {"x", 400}, {"y", 300}});
    EXPECT_DOUBLE_EQ(target.point.x, 30);

    EXPECT_EQ(point(tab, {{"element", 2}}).label, "Passwortfeld");
    target = point(tab, {{"element", 3}});
    EXPECT_EQ(target.label, "Verdeckt");
    EXPECT_EQ(target.cover, "div#decke");
}

TEST_F(ElementTargetTest, AnImagePointGoesBackThroughTheLookScale) {
    // A page 2000 CSS pixels wide in a view 1000 points wide, whose last look
    // was scaled by 0.64: the image point (320, 128) is the CSS pixel
    // (500, 200), which the view shows at (250, 100).
    auto tab = openSized("/ziele", 1000, 600, 0.5);
    ASSERT_EQ(evaluate(tab, "innerWidth"), "2000");
    tab->shotScale = 0.64;
    auto target = point(tab, {{"x", 320}, {"y", 128}});
    EXPECT_DOUBLE_EQ(target.point.x, 250);
    EXPECT_DOUBLE_EQ(target.point.y, 100);
    EXPECT_EQ(target.label, "");
    EXPECT_EQ(target.cover, "");

    // Before any look the scale is 1: x/y are CSS pixels.
    tab->shotScale = 1;
    target = point(tab, {{"x", 320.5}, {"y", 128}});
    EXPECT_DOUBLE_EQ(target.point.x, 160.25);
    EXPECT_DOUBLE_EQ(target.point.y, 64);

    // A drag reads its two ends by prefix; an element that gives no number
    // falls back to x/y.
    EXPECT_DOUBLE_EQ(point(tab, {{"from_element", 1}, {"x", 2}, {"y", 2}}, "from_").point.x, 30);
    EXPECT_DOUBLE_EQ(point(tab, {{"to_element", "7a"}, {"to_x", 40}, {"to_y", 2}}, "to_").point.x, 20);
}

TEST_F(ElementTargetTest, MissingTargets) {
    auto tab = openSized("/ziele", 800, 600, 1);
    const std::string noTarget = "Ziel fehlt: element oder x/y aus dem letzten look-Bild angeben.";
    struct Case {
        Json args;
        std::string error;
    } cases[] = {
        {{{"x", 5}}, noTarget},
        {{{"y", 5}}, noTarget},
        {{{"x", "5"}, {"y", 5}}, noTarget},
        {Json::object(), noTarget},
        {{{"element", "#1"}}, noTarget},
        {{{"from_element", 1}}, noTarget},
        {{{"element", 42}}, "Element [42] nicht gefunden – Seite hat sich geändert, look oder read_page neu aufrufen."},
        {{{"element", -3}}, "Element [-3] nicht gefunden – Seite hat sich geändert, look oder read_page neu aufrufen."},
    };
    for (const auto& c : cases) EXPECT_EQ(pointError(tab, c.args), c.error) << c.args.dump();
}

TEST_F(ElementTargetTest, AnElementOutOfViewIsScrolledToTheMiddle) {
    auto tab = openSized("/lang", 800, 600, 1);
    auto target = point(tab, {{"element", 1}});
    EXPECT_EQ(target.label, "Weit unten");
    EXPECT_NEAR(target.point.y, 300, 1);
    EXPECT_EQ(evaluate(tab, "Math.round(scrollY)"), "2720");
}

}  // namespace
}  // namespace kv
