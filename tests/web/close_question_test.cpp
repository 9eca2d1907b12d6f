// The user's close of a tab whose page asks before it is left.
#include "core/browser.h"
#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

// Asks before it is left once the user has clicked into it.
const std::string askingPage =
    "<title>Fragt</title><body style='margin:0;height:300px' onclick='clicked = true'>"
    "<script>var clicked = false; addEventListener('beforeunload', e => { if (clicked) { e.preventDefault(); "
    "e.returnValue = 'Wirklich?'; } });</script>";

class CloseQuestionTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        BrowserTab::dialogPresenter() = [this](const PageDialog& d, std::function<void(PageDialogAnswer)> answer) {
            shown.push_back(d);
            answer(next);
        };
    }
    bool listed(const Browser::TabPtr& tab) { return browser->tab(tab->id) != nullptr; }
    // A tab with the page, shown and clicked into as a user would.
    Browser::TabPtr openClicked(const std::string& path, const std::string& page) {
        server.serve(path, page);
        auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
        EXPECT_TRUE(loadAndWait(*tab, server.url(path)));
        hostOffscreen(tab->webView());
        click(tab->webView(), 20, 20);
        EXPECT_TRUE(waitUntil([&] { return eval(tab->webView(), "clicked") == "true"; }));
        return tab;
    }

    std::vector<PageDialog> shown;
    PageDialogAnswer next;
};

TEST_F(CloseQuestionTest, APageAsksOncePerCloseAndTheUserDecides) {
    auto tab = openClicked("/fragt", askingPage);
    next = {false, ""};  // "Bleiben"
    browser->closeAsking(tab);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0].kind, PageDialog::Kind::leave);
    EXPECT_EQ(shown[0].title, "127.0.0.1");
    EXPECT_EQ(shown[0].message, BrowserTab::leaveQuestion);  // never the page's own words
    EXPECT_TRUE(listed(tab));
    EXPECT_FALSE(tab->openDialog.get());
    // The page goes on, and leaving it for another address is not held up.
    EXPECT_EQ(eval(tab->webView(), "document.title"), "\"Fragt\"");

    // Another close asks again; agreeing closes the tab.
    next = {true, ""};
    browser->closeAsking(tab);
    ASSERT_TRUE(waitUntil([&] { return !listed(tab); }));
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(CloseQuestionTest, APageSlowToAnswerStillAsksOrClosesOnceItAnswered) {
    // The page's handler takes longer than the engine waits for a page by
    // itself, as any page does on a busy machine.
    const std::string slowPage =
        "<title>Langsam</title><body style='margin:0;height:300px' onclick='clicked = true'>"
        "<script>var clicked = false; addEventListener('beforeunload', e => { const end = Date.now() + 300; "
        "while (Date.now() < end) {} if (clicked) { e.preventDefault(); e.returnValue = ''; } });</script>";
    auto tab = openClicked("/langsam", slowPage);
    next = {false, ""};  // "Bleiben"
    browser->closeAsking(tab);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1 || !listed(tab); }));
    ASSERT_EQ(shown.size(), 1u);
    // A script sent now is answered after everything the page answered before.
    EXPECT_EQ(eval(tab->webView(), "document.title"), "\"Langsam\"");
    EXPECT_TRUE(listed(tab));

    // The same page with nothing typed asks nothing and closes once it answered.
    eval(tab->webView(), "clicked = false");
    browser->closeAsking(tab);
    EXPECT_TRUE(listed(tab));
    ASSERT_TRUE(waitUntil([&] { return !listed(tab); }));
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(CloseQuestionTest, APageCannotHoldItsTab) {
    // A page in a loop cannot answer: its tab closes all the same.
    auto looping = openClicked("/schleife", askingPage);
    server.serve("/haengt", "");
    eval(looping->webView(), "setTimeout(() => { navigator.sendBeacon('/haengt'); for (;;) {} }, 0); true");
    ASSERT_TRUE(waitUntil([&] { return server.count("/haengt") > 0; }));  // the loop runs
    browser->closeAsking(looping);
    EXPECT_TRUE(listed(looping));
    ASSERT_TRUE(waitUntil([&] { return !listed(looping); }, std::chrono::seconds(BrowserTab::closeAnswerSeconds + 10)));
    EXPECT_TRUE(shown.empty());

    // Leaving the page for another address is never held up by it.
    auto tab = openClicked("/fragt", askingPage);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/andere")));
    EXPECT_TRUE(shown.empty());

    // A page that does not ask closes without a question, a sleeping tab at once.
    browser->closeAsking(tab);
    EXPECT_TRUE(waitUntil([&] { return !listed(tab); }));
    auto sleeping = browser->newTab(server.url("/andere"), false, nullptr, false, nullptr);
    sleeping->sleep();
    browser->closeAsking(sleeping);
    EXPECT_FALSE(listed(sleeping));
    EXPECT_TRUE(shown.empty());
}

}  // namespace
