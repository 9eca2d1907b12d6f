// Ad blocking in real web views. Pages come from 127.0.0.1; every other host
// name (the ad networks of the list among them) is answered by a proxy on
// 127.0.0.2, so the real rule list is tried on real host names.
#include "core/adblock.h"

#include <gtest/gtest.h>

#include "core/spare_web_view.h"
#include "core/store.h"
#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

class AdblockWeb : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        runSync(Adblock::prepare());
        ASSERT_NE(Adblock::list(), nullptr) << "the engine did not compile the rule list";
        setAdblock(true);
        const char* ignore[] = {"127.0.0.1", nullptr};
        auto* proxy = webkit_network_proxy_settings_new(proxyServer.url("").c_str(), ignore);
        for (auto* context : {WebConfig::persistentContext(), WebConfig::privateContext()})
            webkit_website_data_manager_set_network_proxy_settings(
                webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);

        // Each script marks the page when it ran.
        auto mark = [](const std::string& name) {
            return "document.documentElement.dataset." + name + " = '1';";
        };
        proxyServer.serve("http://ads.doubleclick.net/ad.js", mark("ad"), "text/javascript");
        proxyServer.serve("http://xdoubleclick.net/lookalike.js", mark("lookalike"), "text/javascript");
        proxyServer.serve("http://doubleclick.net/own.js", mark("own"), "text/javascript");
        proxyServer.serve("http://doubleclick.net/", page("<script src='/own.js'></script>"
                                                          "<script src='http://ads.doubleclick.net/ad.js'></script>"));
        server.serve("/zeitung", page("<script src='http://ads.doubleclick.net/ad.js'></script>"
                                      "<script src='http://xdoubleclick.net/lookalike.js'></script>"));
    }
    void TearDown() override {
        for (auto* context : {WebConfig::persistentContext(), WebConfig::privateContext()})
            webkit_website_data_manager_set_network_proxy_settings(
                webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
        Store::shared().settings.modify([](Settings& s) { s.adblock = true; });
        WebTest::TearDown();
    }

    static std::string page(const std::string& scripts) {
        return "<!doctype html><html><body><div class='ad-banner' id='banner'>Werbung</div>"
               "<ins class='adsbygoogle' id='ins'>Anzeige</ins><p id='text'>Artikel</p>" +
               scripts + "</body></html>";
    }
    // The setting of the window's own store; the process's store says the
    // opposite, which no view of this window may follow.
    void setAdblock(bool on) {
        store->settings.modify([on](Settings& s) { s.adblock = on; });
        Store::shared().settings.modify([on](Settings& s) { s.adblock = !on; });
    }
    // What ran and what shows in the tab's page.
    std::string state(BrowserTab& tab) {
        return eval(tab.webView(),
                    "[document.documentElement.dataset.ad || '-', document.documentElement.dataset.lookalike || '-',"
                    " document.documentElement.dataset.own || '-',"
                    " getComputedStyle(document.getElementById('banner')).display,"
                    " getComputedStyle(document.getElementById('ins')).display,"
                    " getComputedStyle(document.getElementById('text')).display].join(' ')")
            .value_or("(kein Ergebnis)");
    }

    HttpServer proxyServer{"127.0.0.2"};
};

TEST_F(AdblockWeb, ThirdPartyAdsBlockedAndContainersHidden) {
    for (bool isPrivate : {false, true}) {
        auto tab = browser->newTab(std::nullopt, true, nullptr, isPrivate, nullptr);
        tab->ensureWebView(false);
        ASSERT_TRUE(loadAndWait(*tab, server.url("/zeitung")));
        // The ad script of a listed subdomain never loads; a host that only ends
        // in the same letters does; ad containers are hidden, the article is not.
        EXPECT_EQ(state(*tab), "\"- 1 - none none block\"") << (isPrivate ? "private tab" : "normal tab");
    }
    EXPECT_EQ(proxyServer.count("http://ads.doubleclick.net/ad.js"), 0);
    EXPECT_EQ(proxyServer.count("http://xdoubleclick.net/lookalike.js"), 2);
}

TEST_F(AdblockWeb, ListedSiteLoadsItsOwnResources) {
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    tab->ensureWebView(false);
    ASSERT_TRUE(loadAndWait(*tab, "http://doubleclick.net/"));
    // First-party loads are not blocked, but the containers are hidden there too.
    EXPECT_EQ(state(*tab), "\"1 - 1 none none block\"");
}

TEST_F(AdblockWeb, SwitchingOffAndReloadingShowsEverything) {
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    tab->ensureWebView(false);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/zeitung")));
    ASSERT_EQ(state(*tab), "\"- 1 - none none block\"");

    setAdblock(false);
    Adblock::reapply(*browser);
    ASSERT_TRUE(waitForLoad(tab->webView()));
    EXPECT_EQ(state(*tab), "\"1 1 - block inline block\"");

    // A web view made while the setting is off gets no list.
    auto later = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    later->ensureWebView(false);
    ASSERT_TRUE(loadAndWait(*later, server.url("/zeitung")));
    EXPECT_EQ(state(*later), "\"1 1 - block inline block\"");

    setAdblock(true);
    Adblock::reapply(*browser);
    ASSERT_TRUE(waitForLoad(tab->webView()));
    EXPECT_EQ(state(*tab), "\"- 1 - none none block\"");
}

TEST_F(AdblockWeb, TheViewMadeAheadFollowsTheSetting) {
    SpareWebView::prepare();
    ASSERT_TRUE(waitUntil([] { return SpareWebView::ready(); }));
    setAdblock(false);
    Adblock::reapply(*browser);
    ASSERT_TRUE(waitUntil([] { return SpareWebView::ready(); }));

    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    tab->ensureWebView(false);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/zeitung")));
    EXPECT_EQ(state(*tab), "\"1 1 - block inline block\"");
    SpareWebView::stop();
}

}  // namespace
