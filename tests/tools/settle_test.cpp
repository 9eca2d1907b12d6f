// Waiting after an action until the page has become quiet.
#include <gtest/gtest.h>

#include "base/task.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "tools/page_tools.h"
#include "tools_fixture.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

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

    test::HttpServer pages;
    Browser::TabPtr tab;
    WebKitWebView* view = nullptr;
};

TEST_F(SettleTest, AnActionThatNavigatesIsWaitedForUntilThePageHasLoaded) {
    // The navigation begins only after the first quarter second.
    run("setTimeout(() => location = '/langsam', 300)");
    runSync(Tools::settle(tab, /*quick=*/true));
    EXPECT_TRUE(loaded("/langsam"));
}

TEST_F(SettleTest, ALoadInProgressIsWaitedFor) {
    tab->load(pages.url("/langsam"));
    runSync(Tools::settle(tab, /*quick=*/false));
    EXPECT_TRUE(loaded("/langsam"));
}

TEST_F(SettleTest, ATabWithoutAViewCountsAsQuiet) {
    tab->load(pages.url("/langsam"));
    tab->sleep();
    runSync(Tools::settle(tab, /*quick=*/true));
    EXPECT_EQ(tab->webView(), nullptr) << "settling never wakes a tab";
}

}  // namespace
}  // namespace kv
