// Waiting after an action until the page has become quiet, and no longer.
// The machine is loaded, so a settle can only take longer than its waits,
// never shorter: each duration is checked from below against the waits it
// must make and from above against a wait the wrong behaviour would make
// (the next longer wait or the full load limit), never against a close
// margin.
#include <gtest/gtest.h>

#include <chrono>

#include "base/task.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "tools/page_tools.h"
#include "tools_fixture.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using Clock = std::chrono::steady_clock;

// The waits a settle is made of.
constexpr auto firstAndLastWait = 500ms;
constexpr auto navigationWatch = 1200ms;
constexpr auto quickLoadLimit = 8s;

class SettleTest : public test::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        pages.serve("/start", "<title>Start</title>");
        pages.handle("/langsam", [](const test::HttpRequest&) {
            test::HttpResponse r;
            r.body = "<title>Langsam</title>";
            r.delay = 600ms;
            return r;
        });
        // A page whose load goes on for a minute.
        pages.handle("/endlos", [](const test::HttpRequest&) {
            test::HttpResponse r;
            r.body = "<title>Endlos</title>";
            r.delay = 60s;
            return r;
        });
        tab = addTab(pages.url("/start"));
        view = Tools::web(*tab);
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Start" && !tab->isLoading.get(); }));
    }
    void run(const std::string& script) {
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    bool loaded(const std::string& path) const {
        const char* uri = webkit_web_view_get_uri(view);
        return uri && uri == pages.url(path) && !webkit_web_view_is_loading(view);
    }
    // How long one settle of the tab took.
    Clock::duration settled(bool quick) {
        const auto began = Clock::now();
        runSync(Tools::settle(tab, quick));
        return Clock::now() - began;
    }

    test::HttpServer pages;
    Browser::TabPtr tab;
    WebKitWebView* view = nullptr;
};

std::string seconds(Clock::duration d) {
    return std::to_string(std::chrono::duration<double>(d).count()) + " s";
}

TEST_F(SettleTest, AQuietPageIsLeftAfterTheWatch) {
    // With quick, the watch for a navigation runs its 1.2 s and the call
    // ends; without, there is no watch, only the two short waits.
    struct Case {
        bool quick;
        Clock::duration atLeast, below;
    } cases[] = {
        {true, firstAndLastWait + navigationWatch, quickLoadLimit},
        {false, firstAndLastWait, firstAndLastWait + navigationWatch},
    };
    for (const auto& c : cases) {
        const auto took = settled(c.quick);
        EXPECT_GE(took, c.atLeast) << "quick " << c.quick << ": " << seconds(took);
        EXPECT_LT(took, c.below) << "quick " << c.quick << ": " << seconds(took);
    }
}

TEST_F(SettleTest, AnActionThatNavigatesIsWaitedForUntilThePageHasLoaded) {
    // The navigation begins only after the first quarter second.
    run("setTimeout(() => location = '/langsam', 300)");
    const auto took = settled(/*quick=*/true);
    EXPECT_TRUE(loaded("/langsam"));
    EXPECT_LT(took, quickLoadLimit) << "the settle waited for its limit, not for the page: " << seconds(took);
}

TEST_F(SettleTest, ALoadInProgressIsWaitedFor) {
    tab->load(pages.url("/langsam"));
    const auto took = settled(/*quick=*/false);
    EXPECT_TRUE(loaded("/langsam"));
    EXPECT_LT(took, quickLoadLimit) << "the settle waited for a limit, not for the page: " << seconds(took);
}

TEST_F(SettleTest, ALoadThatGoesOnHoldsTheSettleUntilItsLimit) {
    // 8 s after an action, 15 s after opening an address; the load is still
    // going on when the settle gives up.
    struct Case {
        bool quick;
        Clock::duration atLeast, below;
    } cases[] = {
        {true, firstAndLastWait + quickLoadLimit, Tools::settleLimit},
        {false, firstAndLastWait + Tools::settleLimit, 2 * Tools::settleLimit},
    };
    for (const auto& c : cases) {
        tab->load(pages.url("/endlos"));
        ASSERT_TRUE(waitUntil([&] { return tab->isLoading.get(); }));
        const auto took = settled(c.quick);
        EXPECT_GE(took, c.atLeast) << "quick " << c.quick << ": " << seconds(took);
        EXPECT_LT(took, c.below) << "quick " << c.quick << ": " << seconds(took);
        EXPECT_TRUE(webkit_web_view_is_loading(view)) << "quick " << c.quick;
    }
}

TEST_F(SettleTest, ATabWithoutAViewCountsAsQuiet) {
    tab->load(pages.url("/langsam"));
    tab->sleep();
    const auto took = settled(/*quick=*/true);
    EXPECT_EQ(tab->webView(), nullptr) << "settling never wakes a tab";
    EXPECT_LT(took, quickLoadLimit) << seconds(took);
}

}  // namespace
}  // namespace kv
