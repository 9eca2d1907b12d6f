// Every way an address reaches a tab's page sends it to the server encoded
// once, whatever the way and however it was written.
#include <functional>

#include "base/address_forms.h"
#include "base/json.h"
#include "base/text.h"
#include "core/browser.h"
#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

class AddressWaysTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        server.echoTargets();
    }
    void TearDown() override {
        restored.reset();
        WebTest::TearDown();
    }
    // The target of the first request for a path below the prefix.
    std::optional<std::string> received(const std::string& prefix) {
        for (const auto& r : server.requests())
            if (r.path.starts_with(prefix)) return r.target;
        return std::nullopt;
    }
    std::unique_ptr<Browser> restored;
};

TEST_F(AddressWaysTest, EveryWayInSendsTheAddressEncodedOnce) {
    browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    struct Way {
        std::string name;
        std::function<Browser::TabPtr(const std::string&)> open;
    };
    const Way ways[] = {
        // The address field, the start page, the palette and opening a
        // bookmark or a history entry all open typed or stored text.
        {"geöffneter Text", [&](const std::string& u) { browser->open(u, false); return browser->selected(); }},
        {"geöffneter Text im neuen Tab", [&](const std::string& u) { browser->open(u, true); return browser->selected(); }},
        // tab_open, a link of a helper's answer, a duplicated tab.
        {"neuer Tab", [&](const std::string& u) { return browser->newTab(u, true, nullptr, false, nullptr); }},
        {"neuer Tab im Hintergrund", [&](const std::string& u) { return browser->newTab(u, false, nullptr, false, nullptr); }},
        // navigate.
        {"Laden im Tab", [&](const std::string& u) { auto t = browser->selected(); t->load(u); return t; }},
        {"von außen", [&](const std::string& u) { browser->openExternal({u}); return browser->selected(); }},
        {"wiederhergestellte Sitzung",
         [&](const std::string& u) {
             writeFile(dir_.path() / Browser::sessionFile,
                       Json{{"tabs", Json::array({Json{{"id", Uuid::random().str()}, {"url", u}, {"title", ""}, {"pinned", false}}})}}
                           .dump());
             restored = std::make_unique<Browser>(*store);
             restored->restoreSession();
             return restored->selected();
         }},
    };
    int n = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string prefix = "/weg" + std::to_string(++n) + "/";
        auto tab = way.open(server.url(prefix + "Köln/Straße?ort=Köln&preis=5€#Über"));
        ASSERT_TRUE(tab);
        const std::string target = prefix + "K%C3%B6ln/Stra%C3%9Fe?ort=K%C3%B6ln&preis=5%E2%82%AC";
        ASSERT_TRUE(waitUntil([&] { return received(prefix) && tab->title.get() == target && !tab->isLoading.get(); }))
            << received(prefix).value_or("-");
        EXPECT_EQ(received(prefix), target);
        EXPECT_EQ(tab->url.get(), server.url(target + "#%C3%9Cber"));
    }

    // An address stored encoded twice by an earlier version is asked for as
    // it was stored.
    const std::string twice = "/alt/K%C3%83%C2%B6ln";
    auto tab = ways[6].open(server.url(twice));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == twice; }));
    EXPECT_EQ(received("/alt/"), twice);
    EXPECT_EQ(tab->url.get(), server.url(twice));
}

// The normal form and the engine write an address alike, wherever the
// engine has a form of its own for a piece: the host's escapes, a trailing
// dot, ports with leading zeros, default ports, hosts it refuses.
TEST_F(AddressWaysTest, TheNormalFormIsTheEnginesForm) {
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/seite")));
    const std::string agreed[] = {
        "http://%D0%B0pple.com/", "http://%41pple.COM/", "http://m%C3%BCnchen.de/K%C3%B6ln", "http://münchen.de./",
        "http://example.com./", "http://xn--mnchen-3ya.de./", "http://straße.de/", "http://ÖBB.at/x",
        "http://x.test:0080/", "http://x.test:08080/", "http://x.test:00/", "http://x.test:/", "ws://x.test:80/",
        "wss://x.test:0443/", "ftp://x.test:21/", "ws://x.test:443/", "https://x.test:65535/", "http://x.test/a%2fb",
        "http://intranet.local/x?rabatt=50%", "http://x.test/Wiki/100%_Sicher?token=abc%zz", "http://[::1]:8080/ä",
        "http://x.test/Köln?ort=Köln#Über", "http://anna@x.test/", "http://a..b/",
    };
    for (const auto& url : agreed) {
        const auto engine = eval(tab->webView(), "new URL(" + Json(url).dump() + ").href");
        ASSERT_TRUE(engine) << url;
        EXPECT_EQ(Json::parse(*engine).get<std::string>(), normalAddress(url)) << url;
    }
    // Hosts and ports the engine refuses keep a form of their own, and no
    // other address's.
    const std::string refused[] = {"http://a%E2%80%AEb/", "http://a%FFb/", "http://a%2Fb/", "http://x.test:70000/",
                                   "http://xn--a.com/"};
    for (const auto& url : refused) {
        const auto engine = eval(tab->webView(), "(() => { try { return new URL(" + Json(url).dump() +
                                                     ").href; } catch (e) { return 'refused'; } })()");
        ASSERT_TRUE(engine) << url;
        EXPECT_EQ(Json::parse(*engine).get<std::string>(), "refused") << url;
        EXPECT_EQ(normalAddress(normalAddress(url)), normalAddress(url)) << url;
    }
}

}  // namespace
