#include "core/browser.h"

#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

class IdleSleepTest : public WebTest {
protected:
    Browser::TabPtr awakeTab(double idleMinutes) {
        auto tab = browser->newTab(server.url("/seite"), false, nullptr, false, nullptr);
        EXPECT_TRUE(waitForLoad(tab->webView()));
        tab->lastActive.set(Date::now().plusSeconds(-idleMinutes * 60));
        return tab;
    }
    void runChecks() {
        browser->sleepIdleTabs();
        ASSERT_TRUE(waitUntil([&] { return browser->pendingSleepChecks() == 0; }));
    }
    void SetUp() override {
        WebTest::SetUp();
        server.serve("/seite", "<title>Seite</title>");
    }
};

TEST_F(IdleSleepTest, OnlyIdleUnownedBackgroundTabsSleep) {
    auto selected = awakeTab(300);
    browser->select(selected);
    selected->lastActive.set(Date::now().plusSeconds(-300 * 60));
    auto old = awakeTab(21);
    auto recent = awakeTab(19);
    auto owned = awakeTab(60);
    owned->agentSessionID.set(Uuid::random());
    auto blank = browser->newTab(std::nullopt, false, nullptr, false, nullptr);
    blank->lastActive.set(Date::now().plusSeconds(-3600));

    store->settings.modify([](Settings& s) { s.hibernateMinutes = 0; });
    browser->sleepIdleTabs();
    EXPECT_EQ(browser->pendingSleepChecks(), 0);
    EXPECT_NE(old->webView(), nullptr);

    store->settings.modify([](Settings& s) { s.hibernateMinutes = 20; });
    runChecks();
    EXPECT_EQ(old->webView(), nullptr);
    EXPECT_NE(selected->webView(), nullptr);
    EXPECT_NE(recent->webView(), nullptr);
    EXPECT_NE(owned->webView(), nullptr);
    EXPECT_EQ(blank->webView(), nullptr);
    // A sleeping tab keeps its place, title, address and pin.
    EXPECT_EQ(browser->tabs.get()[1], old);
    EXPECT_EQ(old->title.get(), "Seite");
    EXPECT_EQ(old->url.get(), server.url("/seite"));

    // Once the helper lets go, the owned tab sleeps at the next firing.
    owned->agentSessionID.set(std::nullopt);
    runChecks();
    EXPECT_EQ(owned->webView(), nullptr);
}

TEST_F(IdleSleepTest, WhatChangesWhileThePageAnswersKeepsTheTabAwake) {
    auto selectedLater = awakeTab(30);
    auto claimedLater = awakeTab(30);
    auto rewoken = awakeTab(30);
    auto closed = awakeTab(30);
    auto sleeper = awakeTab(30);

    browser->sleepIdleTabs();
    ASSERT_EQ(browser->pendingSleepChecks(), 5);
    // Before any page has answered:
    browser->select(selectedLater);
    claimedLater->agentSessionID.set(Uuid::random());
    rewoken->sleep();
    rewoken->ensureWebView(true);
    rewoken->lastActive.set(Date::now().plusSeconds(-1800));
    browser->close(closed);
    ASSERT_TRUE(waitUntil([&] { return browser->pendingSleepChecks() == 0; }));

    EXPECT_NE(selectedLater->webView(), nullptr);
    EXPECT_NE(claimedLater->webView(), nullptr);
    EXPECT_NE(rewoken->webView(), nullptr);
    EXPECT_EQ(closed->webView(), nullptr);
    EXPECT_EQ(sleeper->webView(), nullptr);
}

TEST_F(IdleSleepTest, ATabTheUserJustLeftIsNotIdle) {
    // Read for an hour, then the user switches away: that tab has been in
    // the background for moments, not for an hour.
    auto read = awakeTab(0);
    browser->select(read);
    read->lastActive.set(Date::now().plusSeconds(-60 * 60));
    auto next = awakeTab(0);
    browser->select(next);
    runChecks();
    EXPECT_NE(read->webView(), nullptr);
}

TEST_F(IdleSleepTest, APageThatCannotAnswerSleepsWithOneCheckAtATime) {
    // A background page stuck in its own loop never answers whether it
    // plays media: it counts as silent once the page has had as long as any
    // page question gets, and the next firings do not pile up checks of it.
    auto looping = awakeTab(30);
    auto quiet = awakeTab(30);
    // A script of the page's own that never returns; every question to the
    // page waits behind it.
    webkit_web_view_evaluate_javascript(looping->webView(), "for (;;) {}", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);

    browser->sleepIdleTabs();
    ASSERT_TRUE(waitUntil([&] { return quiet->webView() == nullptr; }));
    EXPECT_EQ(browser->pendingSleepChecks(), 1);
    browser->sleepIdleTabs();
    browser->sleepIdleTabs();
    EXPECT_EQ(browser->pendingSleepChecks(), 1) << "a tab whose check waits gets no second one";
    EXPECT_TRUE(waitUntil([&] { return looping->webView() == nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(browser->pendingSleepChecks(), 0);
}
