// Which tab a page tool works in, and where that tab's web view lives: the
// main window for the tab the user sees, the off-screen workshop otherwise.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>

#include "base/task.h"
#include "base/text.h"
#include "core/web_view_room.h"
#include "mcp/tool_results.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "support/web_view_waits.h"
#include "tools/input.h"
#include "tools/page_tools.h"
#include "tools/workshop.h"
#include "tools_fixture.h"
#include "ui/main_window.h"

namespace kv {
namespace {

using test::waitUntil;

class TargetingTest : public test::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        window = &mainWindow();
    }

    Browser::TabPtr target(const std::shared_ptr<ChatSession>& s, Json args = Json::object(), bool create = false) {
        return runSync(Tools::target(std::move(args), s, create));
    }
    std::string targetError(const std::shared_ptr<ChatSession>& s, Json args = Json::object()) {
        try {
            target(s, std::move(args));
        } catch (const Tools::ToolError& e) {
            return e.message;
        }
        return "(kein Fehler)";
    }
    GtkWidget* windowOf(const Browser::TabPtr& tab) const {
        return tab->webView() ? Workshop::windowOf(GTK_WIDGET(tab->webView())) : nullptr;
    }
    GtkWidget* mainWidget() const { return GTK_WIDGET(window->gobj()); }

    MainWindow* window = nullptr;
    test::HttpServer pages;
};

TEST_F(TargetingTest, ABackgroundRunNeverChangesTheSelectedTab) {
    auto shown = addTab("about:blank", /*select=*/true);
    auto other = addTab("about:blank");
    auto bg = conversation(/*background=*/true);

    // No current tab: the selected one is the user's, not the run's.
    EXPECT_EQ(targetError(bg), "Kein Tab offen – erst tab_open aufrufen.");
    EXPECT_FALSE(shown->agentSessionID.get());
    EXPECT_FALSE(bg->currentTabID.get());

    std::string id = other->shortId();
    for (auto& c : id) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto tab = target(bg, {{"tab", id}});
    EXPECT_EQ(tab, other);
    EXPECT_EQ(browser().selectedID.get(), shown->id);
    EXPECT_EQ(bg->currentTabID.get(), other->id);
    EXPECT_EQ(other->agentSessionID.get(), bg->id);
    EXPECT_EQ(windowOf(other), Workshop::window());

    // Later calls stay in the current tab; a new one opens unselected at the end.
    EXPECT_EQ(target(bg), other);
    bg->currentTabID.set(std::nullopt);
    auto created = target(bg, Json::object(), /*create=*/true);
    EXPECT_EQ(browser().tabs->back(), created);
    EXPECT_EQ(browser().selectedID.get(), shown->id);
    EXPECT_EQ(windowOf(created), Workshop::window());
}

TEST_F(TargetingTest, ShortOfHandlesARunWithoutATabIsRefusedAndNoTabIsLeftOver) {
    struct Case {
        const char* name;
        bool background;
        bool userTab;  // a selected tab of the user's beside the run
    } cases[] = {
        {"a background run beside the user's tab", true, true},
        {"a background run in an empty window", true, false},
        {"a run in an empty window", false, false},
    };
    for (const auto& c : cases) {
        clearTabs();
        Browser::TabPtr shown = c.userTab ? addTab(pages.url("/"), /*select=*/true) : nullptr;
        auto run = conversation(c.background);
        const auto refusedBefore = browser().refusedTabs.get();
        Json result;
        std::string refusal;
        {
            test::FewHandles few(4);
            refusal = WebViewRoom::refusal();
            result = call("navigate", {{"url", pages.url("/neu")}, {"look", false}}, run);
        }
        EXPECT_TRUE(failed(result)) << c.name;
        EXPECT_EQ(text(result), refusal) << c.name;
        EXPECT_EQ(browser().tabs->size(), c.userTab ? 1u : 0u) << c.name;
        EXPECT_EQ(browser().selectedID.get(), shown ? std::optional(shown->id) : std::nullopt) << c.name;
        EXPECT_FALSE(run->currentTabID.get()) << c.name;
        EXPECT_GT(browser().refusedTabs.get(), refusedBefore) << c.name << ": the window is told";
        EXPECT_EQ(pages.count("/neu"), 0) << c.name;
    }
}

TEST_F(TargetingTest, AForegroundRunBringsItsTabIntoTheMainWindow) {
    auto shown = addTab("about:blank", /*select=*/true);
    auto other = addTab("about:blank");
    auto fg = conversation();

    // Without a current tab the user's tab is the one.
    EXPECT_EQ(target(fg), shown);
    EXPECT_EQ(fg->currentTabID.get(), shown->id);
    EXPECT_EQ(windowOf(shown), mainWidget());

    // Another tab is selected and its view has moved into the main window.
    EXPECT_EQ(windowOf(other), nullptr);
    EXPECT_EQ(target(fg, {{"tab", other->shortId()}}), other);
    EXPECT_EQ(browser().selectedID.get(), other->id);
    EXPECT_EQ(windowOf(other), mainWidget());
    // The tab the user left is on no screen now; the web accessor hosts it.
    auto* view = Tools::web(*shown);
    EXPECT_EQ(Workshop::windowOf(GTK_WIDGET(view)), Workshop::window());
    // A view in the main window is left where it is.
    EXPECT_EQ(Tools::web(*other), other->webView());
    EXPECT_EQ(windowOf(other), mainWidget());

    // A closed current tab: the foreground falls back to the selected tab,
    // a background run has none.
    browser().close(other);
    auto now = browser().selected();
    EXPECT_EQ(target(fg), now);
    auto bg = conversation(/*background=*/true);
    bg->currentTabID.set(other->id);
    EXPECT_EQ(targetError(bg), "Kein Tab offen – erst tab_open aufrufen.");
}

TEST_F(TargetingTest, TheTabArgument) {
    auto tab = addTab("about:blank", /*select=*/true);
    auto fg = conversation();
    fg->currentTabID.set(tab->id);
    struct Case {
        Json value;
        std::string error;  // empty: the current tab
    } cases[] = {
        {" " + tab->shortId(), "Tab  " + tab->shortId() + " gibt es nicht – tabs_list aufrufen."},
        {tab->id.str(), "Tab " + lowercased(tab->id.str()) + " gibt es nicht – tabs_list aufrufen."},
        {"ABCDEFG", "Tab abcdefg gibt es nicht – tabs_list aufrufen."},
        {123456, ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        if (c.error.empty()) {
            EXPECT_EQ(target(fg, {{"tab", c.value}}), tab) << c.value.dump();
        } else {
            EXPECT_EQ(targetError(fg, {{"tab", c.value}}), c.error) << c.value.dump();
        }
    }
}

// The page paints itself red and counts animation frames: both only happen
// where the view renders at full speed.
constexpr const char* redPage =
    "<title>Rot</title><style>html,body{margin:0;height:100%;background:#f00}</style>"
    "<script>window.frames_ = 0; (function tick(){ window.frames_++; requestAnimationFrame(tick); })();</script>";

TEST_F(TargetingTest, AnUnseenTabRendersInTheWorkshop) {
    pages.serve("/rot", redPage);
    auto shown = addTab("about:blank", /*select=*/true);
    auto asleep = BrowserTab::create(Uuid::random(), pages.url("/rot"));
    browser().tabs.modify([&](auto& list) { list.push_back(asleep); });
    asleep->browser = &browser();
    ASSERT_EQ(asleep->webView(), nullptr);

    auto bg = conversation(/*background=*/true);
    target(bg, {{"tab", asleep->shortId()}});
    auto* view = asleep->webView();
    ASSERT_NE(view, nullptr) << "a claimed tab wakes up";
    EXPECT_EQ(windowOf(asleep), Workshop::window());
    ASSERT_TRUE(waitUntil([&] { return asleep->title.get() == "Rot" && !asleep->isLoading.get(); }));

    GtkAllocation a;
    ASSERT_TRUE(waitUntil([&] {
        gtk_widget_get_allocation(GTK_WIDGET(view), &a);
        return a.width == Workshop::width && a.height == Workshop::height;
    }));

    // Animation frames run, as they do on screen.
    struct Frames {
        bool done = false;
        double count = 0;
    } frames;
    auto readFrames = [&] {
        frames.done = false;
        webkit_web_view_evaluate_javascript(
            view, "window.frames_", -1, nullptr, nullptr, nullptr,
            [](GObject* src, GAsyncResult* res, gpointer data) {
                auto* f = static_cast<Frames*>(data);
                if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, nullptr)) {
                    f->count = jsc_value_to_double(v);
                    g_object_unref(v);
                }
                f->done = true;
            },
            &frames);
        waitUntil([&] { return frames.done; });
        return frames.count;
    };
    const double first = readFrames();
    EXPECT_TRUE(waitUntil([&] { return readFrames() >= first + 10; }, std::chrono::seconds(5)));

    // A snapshot of the visible area shows the page.
    cairo_surface_t* shot = test::snapshot(view);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(shot), Workshop::width);
    EXPECT_EQ(cairo_image_surface_get_height(shot), Workshop::height);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    const unsigned char* pixel = data + (Workshop::height / 2) * stride + (Workshop::width / 2) * 4;
    EXPECT_EQ(pixel[2], 255);  // B, G, R, A in memory
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[0], 0);
    cairo_surface_destroy(shot);

    // Selecting the tab takes its view into the main window; sleeping drops it.
    browser().select(asleep);
    EXPECT_EQ(windowOf(asleep), mainWidget());
    browser().select(shown);
    asleep->sleep();
    EXPECT_EQ(asleep->webView(), nullptr);
    target(bg);
    EXPECT_EQ(windowOf(asleep), Workshop::window());
}

// Records whether the page saw a trusted click.
constexpr const char* clickPage =
    "<title>Klick</title><style>html,body{margin:0;height:100%}</style>"
    "<script>window.clicks = []; addEventListener('click', e => clicks.push([e.isTrusted, e.clientX, e.clientY]));</script>";

Json clicksOf(WebKitWebView* view) {
    struct Box {
        bool done = false;
        Json value;
    } box;
    webkit_web_view_evaluate_javascript(
        view, "clicks", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* b = static_cast<Box*>(data);
            if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                char* json = jsc_value_to_json(v, 0);
                b->value = Json::parse(json ? json : "null");
                g_free(json);
                g_object_unref(v);
            }
            b->done = true;
        },
        &box);
    waitUntil([&] { return box.done; });
    return box.value;
}

bool allocatedAs(GtkWidget* widget, GtkWidget* like) {
    return gtk_widget_get_allocated_width(widget) == gtk_widget_get_allocated_width(like) &&
           gtk_widget_get_allocated_height(widget) == gtk_widget_get_allocated_height(like) &&
           gtk_widget_get_allocated_width(like) > 1;
}

TEST_F(TargetingTest, HostingGivesTheViewItsSizeAtOnce) {
    pages.serve("/klick", clickPage);
    auto shown = addTab(pages.url("/klick"), /*select=*/true);
    auto other = addTab(pages.url("/klick"));
    // A view that sits in no window is realized but gets no event, and
    // nothing breaks.
    WebKitWebView* view = other->webView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(windowOf(other), nullptr);
    ASSERT_TRUE(waitUntil([&] { return other->title.get() == "Klick" && !other->isLoading.get(); }));
    runSync(Input::click(view, {10, 10}, 1, 0));
    runSync(Input::scroll(view, {10, 10}, 200));
    runSync(Input::type(view, "x", 1));

    // Hosted in the workshop, it has the workshop's size before the next
    // frame, and takes input.
    EXPECT_EQ(Tools::web(*other), view);
    EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(view)), Workshop::width);
    EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(view)), Workshop::height);
    EXPECT_EQ(clicksOf(view), Json::array());
    runSync(Input::click(view, {30, 40}, 1, 0));
    EXPECT_TRUE(waitUntil([&] { return clicksOf(view) == Json{{true, 30, 40}}; }));

    // Taken over by the main window, it fills the page area at once too.
    auto fg = conversation();
    EXPECT_EQ(target(fg, {{"tab", other->shortId()}}), other);
    EXPECT_EQ(windowOf(other), mainWidget());
    EXPECT_TRUE(allocatedAs(GTK_WIDGET(view), gtk_widget_get_parent(GTK_WIDGET(view))));
    EXPECT_NE(gtk_widget_get_allocated_width(GTK_WIDGET(view)), Workshop::width);
    (void)shown;
}

TEST_F(TargetingTest, AHiddenMainWindowLeavesTheViewsToTheWorkshop) {
    pages.serve("/klick", clickPage);
    auto shown = addTab(pages.url("/klick"), /*select=*/true);
    auto other = addTab(pages.url("/klick"));
    ASSERT_EQ(windowOf(shown), mainWidget());
    ASSERT_TRUE(waitUntil([&] { return shown->title.get() == "Klick" && !shown->isLoading.get(); }));
    window->hide();

    // The user's tab, worked in while the window is hidden, moves to the
    // workshop, where the page takes input at full speed.
    auto fg = conversation();
    EXPECT_EQ(target(fg), shown);
    EXPECT_EQ(windowOf(shown), Workshop::window());
    WebKitWebView* view = Tools::web(*shown);
    runSync(Input::click(view, {50, 60}, 1, 0));
    EXPECT_TRUE(waitUntil([&] { return clicksOf(view) == Json{{true, 50, 60}}; }));

    // Bringing another tab to the front does not put it into the hidden window.
    EXPECT_EQ(target(fg, {{"tab", other->shortId()}}), other);
    EXPECT_EQ(browser().selectedID.get(), other->id);
    EXPECT_EQ(windowOf(other), Workshop::window());
    EXPECT_EQ(windowOf(shown), Workshop::window());

    // Shown again, the window takes the selected tab's view back.
    window->presentToFront();
    EXPECT_EQ(windowOf(other), mainWidget());
    EXPECT_EQ(windowOf(shown), Workshop::window());
    EXPECT_EQ(Tools::web(*other), other->webView());
    EXPECT_EQ(windowOf(other), mainWidget());
}

}  // namespace
}  // namespace kv
