// Addresses typed into the address field, as they reach a real server and
// as the tab, the history and the field name them afterwards.
#include "base/address_forms.h"
#include "core/downloads.h"
#include "core/web_config.h"
#include "ui/address_field.h"
#include "ui/toolbar.h"
#include "ui_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

class TypedAddressTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        server.echoTargets();
        // Hosts no resolver knows reach the server as their proxy, which
        // then receives the whole address.
        const char* direct[] = {"127.0.0.1", "localhost", nullptr};
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(server.url("/").c_str(), direct);
        webkit_website_data_manager_set_network_proxy_settings(manager(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    void TearDown() override {
        webkit_website_data_manager_set_network_proxy_settings(manager(), WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
        UiTest::TearDown();
    }
    static WebKitWebsiteDataManager* manager() {
        return webkit_web_context_get_website_data_manager(WebConfig::persistentContext());
    }
    // The page's request since the count before, leaving out its icon's.
    std::optional<std::string> pageRequest(std::size_t before) {
        const auto all = server.requests();
        for (std::size_t i = before; i < all.size(); ++i)
            if (!all[i].target.ends_with("/favicon.ico")) return all[i].target;
        return std::nullopt;
    }
    std::unique_ptr<Downloads> downloads;
};

TEST_F(TypedAddressTest, TypedAddressesReachTheServerEncodedOnceAndReadAsTyped) {
    downloads = std::make_unique<Downloads>(dir_.path() / "Downloads");
    auto* bar = Gtk::make_managed<ToolbarView>(*browser, *store, *hub, *downloads);
    host(*bar, 900, ToolbarView::height);
    auto& field = bar->addressField();
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);

    const std::string site = server.url("");  // http://127.0.0.1:port
    const std::string port = std::to_string(server.port());
    struct Row {
        std::string typed;
        std::string received;  // the request target at the server
        std::string address;   // the tab's and the history's
        std::string shown;     // the field not being edited
        std::string editable;  // the field's text
    };
    const Row rows[] = {
        {site + "/raw/Köln?ort=Köln#Über", "/raw/K%C3%B6ln?ort=K%C3%B6ln", site + "/raw/K%C3%B6ln?ort=K%C3%B6ln#%C3%9Cber",
         "127.0.0.1/raw/Köln", site + "/raw/Köln?ort=Köln#Über"},
        {site + "/raw/Straße/€?gruß=Grüße&x=1", "/raw/Stra%C3%9Fe/%E2%82%AC?gru%C3%9F=Gr%C3%BC%C3%9Fe&x=1",
         site + "/raw/Stra%C3%9Fe/%E2%82%AC?gru%C3%9F=Gr%C3%BC%C3%9Fe&x=1", "127.0.0.1/raw/Straße/€",
         site + "/raw/Straße/€?gruß=Grüße&x=1"},
        // Typed encoded already, and half encoded.
        {site + "/raw/K%C3%B6ln?ort=K%C3%B6ln", "/raw/K%C3%B6ln?ort=K%C3%B6ln", site + "/raw/K%C3%B6ln?ort=K%C3%B6ln",
         "127.0.0.1/raw/Köln", site + "/raw/Köln?ort=Köln"},
        {site + "/raw/K%C3%B6ln/Düsseldorf?a=%E2%82%AC&b=€", "/raw/K%C3%B6ln/D%C3%BCsseldorf?a=%E2%82%AC&b=%E2%82%AC",
         site + "/raw/K%C3%B6ln/D%C3%BCsseldorf?a=%E2%82%AC&b=%E2%82%AC", "127.0.0.1/raw/Köln/Düsseldorf",
         site + "/raw/Köln/Düsseldorf?a=€&b=€"},
        {"HTTP://127.0.0.1:" + port + "/raw/Groß#teil2", "/raw/Gro%C3%9F", site + "/raw/Gro%C3%9F#teil2",
         "127.0.0.1/raw/Groß", site + "/raw/Groß#teil2"},
        // A bare host name.
        {"localhost:" + port + "/raw/Köln", "/raw/K%C3%B6ln", "http://localhost:" + port + "/raw/K%C3%B6ln",
         "localhost/raw/Köln", "http://localhost:" + port + "/raw/Köln"},
        // Characters with a meaning in an address, and those that turn the
        // text around, keep their escapes where the user reads them.
        {site + "/raw/a%2Fb%20c/%E2%80%AEx?q=a%26b", "/raw/a%2Fb%20c/%E2%80%AEx?q=a%26b",
         site + "/raw/a%2Fb%20c/%E2%80%AEx?q=a%26b", "127.0.0.1/raw/a%2Fb c/%E2%80%AEx",
         site + "/raw/a%2Fb%20c/%E2%80%AEx?q=a%26b"},
        // An international host name goes out in its ASCII form and reads
        // as typed; its trailing dot stays, as the engine keeps it.
        {"http://münchen.invalid/raw/Köln", "http://xn--mnchen-3ya.invalid/raw/K%C3%B6ln",
         "http://xn--mnchen-3ya.invalid/raw/K%C3%B6ln", "münchen.invalid/raw/Köln", "http://münchen.invalid/raw/Köln"},
        {"http://münchen.invalid./raw/a", "http://xn--mnchen-3ya.invalid./raw/a", "http://xn--mnchen-3ya.invalid./raw/a",
         "münchen.invalid./raw/a", "http://münchen.invalid./raw/a"},
        // A host whose escapes make a Cyrillic "а": never shown decoded.
        {"http://%D0%B0pple.invalid/raw/a", "http://xn--pple-43d.invalid/raw/a", "http://xn--pple-43d.invalid/raw/a",
         "xn--pple-43d.invalid/raw/a", "http://xn--pple-43d.invalid/raw/a"},
        // A stray "%" goes out as typed, as the engine takes it.
        {site + "/raw/x?rabatt=50%", "/raw/x?rabatt=50%", site + "/raw/x?rabatt=50%", "127.0.0.1/raw/x",
         site + "/raw/x?rabatt=50%"},
        // A port with leading zeros, as the engine writes it.
        {"http://127.0.0.1:0" + port + "/raw/p", "/raw/p", site + "/raw/p", "127.0.0.1/raw/p", site + "/raw/p"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        const std::size_t before = server.requests().size();
        field.focus();
        field.setText(row.typed);
        field.entry().activate();
        ASSERT_TRUE(waitUntil([&] {
            return pageRequest(before) && tab->title.get() == *pageRequest(before) && !tab->isLoading.get() &&
                   !store->history->empty() && store->history->front().title == tab->title.get();
        })) << pageRequest(before).value_or("-");
        EXPECT_EQ(pageRequest(before), row.received);
        EXPECT_EQ(tab->url.get(), row.address);
        EXPECT_EQ(store->history->front().url, row.address);
        EXPECT_FALSE(field.focused());
        EXPECT_EQ(field.displayText(), row.shown);
        EXPECT_EQ(field.text(), row.editable);
        // Submitted again as it stands, the text opens the same address.
        EXPECT_EQ(normalAddress(store->resolve(field.text()).value_or("")), row.address);
    }
}

}  // namespace
