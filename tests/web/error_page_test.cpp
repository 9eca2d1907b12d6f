// The page a tab shows when its page cannot be loaded, with the real engine:
// German, for the address asked for, and only for a failure of the page.
#include <libsoup/soup.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "base/address_forms.h"
#include "base/json.h"
#include "core/web_config.h"
#include "support/web_view_waits.h"
#include "ui/error_page.h"
#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

// A listening socket on 127.0.0.1 that takes each connection, reads the
// request and then resets the connection or closes it without an answer.
class BrokenServer {
public:
    enum class Mode { reset, close };
    explicit BrokenServer(Mode mode) : mode_(mode) {
        fd_ = loopbackSocket(port_);
        listen(fd_, 8);
        thread_ = std::thread([this] {
            for (;;) {
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                char buffer[4096];
                (void)read(c, buffer, sizeof buffer);
                if (mode_ == Mode::reset) {
                    linger hard{1, 0};
                    setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                }
                close(c);
            }
        });
    }
    ~BrokenServer() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    Mode mode_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// An HTTPS server whose certificate nobody vouches for, made for another name.
class UntrustedServer {
public:
    UntrustedServer() {
        const std::string dir = std::string(KV_TEST_FIXTURES) + "/tls/";
        GTlsCertificate* certificate =
            g_tls_certificate_new_from_files((dir + "cert.pem").c_str(), (dir + "key.pem").c_str(), nullptr);
        server_ = soup_server_new("tls-certificate", certificate, nullptr);
        g_object_unref(certificate);
        soup_server_add_handler(
            server_, nullptr,
            [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
                soup_server_message_set_status(msg, 200, nullptr);
                soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, "<title>Geheim</title>", 21);
            },
            nullptr, nullptr);
        soup_server_listen_local(server_, 0, SoupServerListenOptions(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY),
                                 nullptr);
        GSList* uris = soup_server_get_uris(server_);
        char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
        url_ = text;
        g_free(text);
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~UntrustedServer() { g_object_unref(server_); }
    const std::string& url() const { return url_; }

private:
    SoupServer* server_ = nullptr;
    std::string url_;
};

class ErrorPageTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        BrowserTab::errorPage() = ErrorPage::html;  // as the program installs it at launch
        server.serve("/vorher", "<title>Vorher</title><p>vorher</p>");
    }
    void TearDown() override {
        BrowserTab::errorPage() = nullptr;
        WebTest::TearDown();
    }
    // A tab showing the page "Vorher".
    Browser::TabPtr tabWithAPage() {
        auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
        EXPECT_TRUE(loadAndWait(*tab, server.url("/vorher")));
        EXPECT_TRUE(waitUntil([&] { return tab->title.get() == "Vorher"; }));
        return tab;
    }
    std::string pageText(BrowserTab& tab) {
        auto text = eval(tab.webView(), "document.body ? document.body.innerText : ''");
        return text ? *text : "";
    }
};

}  // namespace

TEST_F(ErrorPageTest, AFailedPageNamesTheAddressAndWhatWentWrongInGerman) {
    BrokenServer resetting(BrokenServer::Mode::reset), closing(BrokenServer::Mode::close);
    UntrustedServer untrusted;
    server.handle("/kreis", [](const HttpRequest& r) {
        HttpResponse res;
        res.status = 302;
        res.headers.push_back({"Location", "/kreis?" + std::to_string(r.query.size() + 1)});
        return res;
    });
    // An error's answer the view cannot show, as a proxy that reaches no
    // server gives it for an https address: nothing to download.
    server.handle("/kaputt", [](const HttpRequest&) {
        return HttpResponse{.status = 502, .contentType = "application/octet-stream"};
    });
    const std::string present = fileURL("da.html", "x");
    const std::string missingFile = present.substr(0, present.rfind('/') + 1) + "nicht-da.html";
    struct Case {
        std::string url;
        std::vector<std::string> headings;  // the one shown, of these
        std::string says;                   // part of what the page says
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", {"Verbindung abgelehnt"}, "hat die Verbindung abgelehnt"},
        {resetting.url(), {"Verbindung abgebrochen"}, "hat die Verbindung abgebrochen"},
        {closing.url(), {"Verbindung abgebrochen"}, "hat die Verbindung abgebrochen"},
        {untrusted.url(), {"Zertifikat nicht vertrauenswürdig"}, "von einer unbekannten Stelle ausgestellt"},
        {"http://127.0.0.1:9/", {"Port gesperrt"}, "Kalvorine verbindet sich nicht"},
        {missingFile, {"Datei nicht gefunden"}, "Diese Datei gibt es nicht."},
        {server.url("/kreis"), {"Endlose Weiterleitung"}, "leitet immer weiter"},
        {server.url("/kaputt"), {"Seite nicht geladen"}, "konnte nicht geladen werden"},
        // Without a name server the name cannot be looked up at all.
        {"http://gibt-es-nicht.invalid/", {"Adresse nicht gefunden", "Keine Netzverbindung"}, "Netz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto tab = tabWithAPage();
        tab->load(c.url);
        ASSERT_TRUE(waitUntil([&] {
            return std::find(c.headings.begin(), c.headings.end(), tab->title.get()) != c.headings.end() &&
                   !tab->isLoading.get();
        })) << tab->title.get();
        const std::string text = pageText(*tab);
        EXPECT_NE(text.find(tab->title.get()), std::string::npos) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find(*tab->url.get()), std::string::npos) << text;  // the address asked for
        EXPECT_TRUE(tab->url.get() == c.url || tab->url.get() == c.url + "/") << tab->url.get().value_or("-");
        EXPECT_FALSE(tab->favicon.get());
        // In the window's colours, not the engine's page.
        EXPECT_EQ(eval(tab->webView(), "getComputedStyle(document.documentElement).backgroundColor"),
                  "\"rgb(18, 10, 23)\"");

        // Not a visit; going back shows the page before.
        ASSERT_EQ(store->history->size(), 1u);
        EXPECT_EQ(store->history->front().url, server.url("/vorher"));
        ASSERT_TRUE(tab->canGoBack.get());
        tab->goBack();
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Vorher" && !tab->isLoading.get(); }));
        store->history.set({});
        browser->close(tab);
    }
}

TEST_F(ErrorPageTest, APageLeftForARefusedAddressNamesThatAddress) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/weg";
    server.serve("/x", "<title>Start</title><a style='display:block;height:300px' href='" + refused + "?klick'>weiter</a>");
    server.handle("/umweg", [&](const HttpRequest&) {
        HttpResponse res;
        res.status = 302;
        res.headers.push_back({"Location", refused + "?umweg"});
        return res;
    });
    // Each way the page itself leaves for the refused address, and the
    // address the error page then names.
    struct Way {
        const char* what;
        std::function<void(BrowserTab&)> go;
        std::string named;
    };
    const Way ways[] = {
        {"Link", [&](BrowserTab& t) { click(t.webView(), 100, 100); }, refused + "?klick"},
        {"location", [&](BrowserTab& t) { eval(t.webView(), "location = '" + refused + "?skript'"); }, refused + "?skript"},
        {"Formular",
         [&](BrowserTab& t) {
             eval(t.webView(), "const f = document.createElement('form'); f.action = '" + refused +
                                   "'; f.method = 'post'; document.body.append(f); f.submit()");
         },
         refused},
        // Redirected: the address the page asked for.
        {"Weiterleitung", [&](BrowserTab& t) { eval(t.webView(), "location = '/umweg'"); }, server.url("/umweg")},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
        ASSERT_TRUE(loadAndWait(*tab, server.url("/x?start")));
        hostOffscreen(tab->webView());
        way.go(*tab);
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Verbindung abgelehnt" && !tab->isLoading.get(); }))
            << tab->title.get();
        EXPECT_EQ(tab->url.get(), way.named);
        const std::string text = pageText(*tab);
        EXPECT_NE(text.find(way.named), std::string::npos) << text;
        EXPECT_EQ(text.find("start"), std::string::npos) << text;
        browser->close(tab);
    }
}

// An about: address the engine shows nothing for gets the page, and so does
// the next failure in the same tab.
TEST_F(ErrorPageTest, AnAboutAddressWithoutAPageGetsTheErrorPageAndSoDoesTheNextFailure) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/weg";
    for (const std::string about : {"about:config", "about:foo"}) {
        SCOPED_TRACE(about);
        auto tab = tabWithAPage();
        tab->load(about);
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Adresse nicht zu öffnen" && !tab->isLoading.get(); }))
            << tab->title.get();
        EXPECT_EQ(tab->url.get(), about);
        EXPECT_NE(pageText(*tab).find(about), std::string::npos);
        tab->load(refused);
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Verbindung abgelehnt" && !tab->isLoading.get(); }))
            << tab->title.get();
        EXPECT_EQ(tab->url.get(), refused);
        EXPECT_NE(pageText(*tab).find(refused), std::string::npos);
        browser->close(tab);
    }
}

TEST_F(ErrorPageTest, TheFailedAddressReadsAsItWasTyped) {
    const std::string at = "http://127.0.0.1:" + std::to_string(closedPort());
    auto tab = tabWithAPage();
    const std::pair<std::string, std::string> cases[] = {
        {at + "/?q=Rhein%20Pegel%20K%C3%B6ln", at + "/?q=Rhein Pegel Köln"},  // a search's address
        {at + "/Stra%C3%9Fe?q=K%C3%B6ln%26Bonn", at + "/Straße?q=Köln%26Bonn"},
        {at + "/Köln?ort=Köln", at + "/Köln?ort=Köln"},  // typed as it reads
    };
    for (const auto& [url, shown] : cases) {
        SCOPED_TRACE(url);
        tab->load(url);
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Verbindung abgelehnt" && !tab->isLoading.get(); }));
        EXPECT_EQ(tab->url.get(), normalAddress(url));
        const std::string text = Json::parse(pageText(*tab)).get<std::string>();
        EXPECT_NE(text.find("\n" + shown + "\n"), std::string::npos) << text;
    }
}

// Behind a proxy that is not there every host fails alike: the page names
// a host as typed where that is safe, and in ASCII where it could pass for
// another; the tab keeps the engine's address.
TEST_F(ErrorPageTest, AHostReadsAsTypedUnlessItCouldPassForAnother) {
    auto tab = tabWithAPage();
    const std::string absent = "http://127.0.0.1:" + std::to_string(closedPort());
    const char* direct[] = {"127.0.0.1", "localhost", nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(absent.c_str(), direct);
    auto* manager = webkit_web_context_get_website_data_manager(WebConfig::persistentContext());
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    struct Row {
        std::string typed, address, shown;
    } rows[] = {
        {"http://münchen.invalid/Köln", "http://xn--mnchen-3ya.invalid/K%C3%B6ln", "http://münchen.invalid/Köln"},
        {"http://xn--80adxhks.invalid/", "http://xn--80adxhks.invalid/", "http://москва.invalid/"},
        {"http://%D0%B0pple.invalid/", "http://xn--pple-43d.invalid/", "http://xn--pple-43d.invalid/"},
        {"http://xn--80ak6aa92e.invalid/", "http://xn--80ak6aa92e.invalid/", "http://xn--80ak6aa92e.invalid/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        tab->load(row.typed);
        std::string text;
        EXPECT_TRUE(waitUntil([&] {
            const std::string json = pageText(*tab);
            text = json.empty() ? "" : Json::parse(json).get<std::string>();
            return tab->title.get() == "Verbindung abgelehnt" && !tab->isLoading.get() &&
                   text.find("\n" + row.shown + "\n") != std::string::npos;
        })) << tab->title.get() << "\n" << text;
        EXPECT_EQ(tab->url.get(), row.address);
    }
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
}

TEST_F(ErrorPageTest, GoingBackAndForthPassesAnErrorPageLikeAnyOtherPage) {
    server.serve("/a", "<title>A</title>");
    server.serve("/b", "<title>B</title>");
    struct Case {
        std::string middle;
        std::vector<std::string> headings;  // the one shown, of these
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", {"Verbindung abgelehnt"}},
        {"http://gibt-es-nicht.invalid/", {"Adresse nicht gefunden", "Keine Netzverbindung"}},
        {"http://localhost:9/", {"Port gesperrt"}},
        {"http://127.0.0.1:0/", {"Port gesperrt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.middle);
        auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
        ASSERT_TRUE(loadAndWait(*tab, server.url("/a")));
        // Where the tab stands once it has come to rest.
        auto shows = [&](const std::string& url, bool back, bool forward) {
            const bool error = url == c.middle;
            return waitUntil([&] {
                const std::string& title = tab->title.get();
                return !tab->isLoading.get() && tab->url.get() == url && tab->canGoBack.get() == back &&
                       tab->canGoForward.get() == forward &&
                       (error ? std::find(c.headings.begin(), c.headings.end(), title) != c.headings.end()
                              : title == (url == server.url("/a") ? "A" : "B"));
            });
        };
        auto where = [&] { return tab->title.get() + " " + tab->url.get().value_or("-"); };
        tab->load(c.middle);
        ASSERT_TRUE(shows(c.middle, true, false)) << where();
        tab->load(server.url("/b"));
        ASSERT_TRUE(shows(server.url("/b"), true, false)) << where();
        tab->goBack();
        ASSERT_TRUE(shows(c.middle, true, true)) << where();
        tab->goBack();
        ASSERT_TRUE(shows(server.url("/a"), false, true)) << where();
        tab->goForward();
        ASSERT_TRUE(shows(c.middle, true, true)) << where();
        tab->reload();
        ASSERT_TRUE(shows(c.middle, true, true)) << where();
        tab->goForward();
        ASSERT_TRUE(shows(server.url("/b"), true, false)) << where();
        browser->close(tab);
    }
}

TEST_F(ErrorPageTest, ALoadThatEndsOnPurposeShowsNoErrorPage) {
    std::atomic<bool> asked{false};
    server.handle("/langsam", [&](const HttpRequest&) {
        asked = true;
        return HttpResponse{.body = "<title>Zu spät</title>", .delay = std::chrono::seconds(5)};
    });
    server.serve("/danach", "<title>Danach</title>");
    server.serve("/archiv", "PK", "application/x-kv-unbekannt");
    sigc::connection downloads = WebConfig::downloadStarted().connect([](WebKitDownload* d) { webkit_download_cancel(d); });
    // Each way of ending a load, and how many pages the tab shows afterwards
    // that it did not show before (an error page would be one).
    struct Way {
        const char* what;
        std::function<void(BrowserTab&)> end;
        int committed;
    };
    const Way ways[] = {
        {"gestoppt", [](BrowserTab& t) { webkit_web_view_stop_loading(t.webView()); }, 0},
        {"ersetzt", [&](BrowserTab& t) { t.load(server.url("/danach")); }, 1},
        {"Prozess beendet", [](BrowserTab& t) { t.endWebProcess(); }, 0},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        auto tab = tabWithAPage();
        struct Seen {
            int committed = 0;
            bool ended = false;
        } seen;
        g_signal_connect(tab->webView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, Seen* s) {
                             if (e == WEBKIT_LOAD_COMMITTED) ++s->committed;
                         }),
                         &seen);
        g_signal_connect(tab->webView(), "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, Seen* s) { s->ended = true; }),
                         &seen);
        asked = false;
        tab->load(server.url("/langsam"));
        ASSERT_TRUE(waitUntil([&] { return asked.load(); }));
        way.end(*tab);
        ASSERT_TRUE(waitUntil([&] { return seen.ended || (!tab->isLoading.get() && seen.committed == way.committed); }));
        pump(std::chrono::milliseconds(300));  // an error page would have started by now
        EXPECT_EQ(seen.committed, way.committed);
        EXPECT_TRUE(tab->title.get() == "Vorher" || tab->title.get() == "Danach" || seen.ended) << tab->title.get();
        browser->close(tab);
    }

    // A response that becomes a download leaves the page as it is.
    auto tab = tabWithAPage();
    tab->load(server.url("/archiv"));
    ASSERT_TRUE(waitUntil([&] { return server.count("/archiv") == 1 && !webkit_web_view_is_loading(tab->webView()); }));
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(tab->title.get(), "Vorher");
    EXPECT_EQ(tab->url.get(), server.url("/vorher"));
    downloads.disconnect();
}

// The network layer can give a connection up by itself, which neither the
// user nor the page asked for (under load, the engine's early connection to
// a host whose certificate it refuses takes the page's request with it).
// No machine makes that happen on cue: the engine's report of it is sent
// here as the engine sends it.
TEST_F(ErrorPageTest, ALoadTheNetworkGaveUpIsAskedForOnceMoreUnlessItSentAForm) {
    auto gaveUp = [](BrowserTab& tab, const std::string& url) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
        gboolean handled = FALSE;
        g_signal_emit_by_name(tab.webView(), "load-failed", WEBKIT_LOAD_STARTED, url.c_str(), error, &handled);
        g_error_free(error);
        return handled;
    };
    const std::string vorher = server.url("/vorher");
    auto tab = tabWithAPage();
    ASSERT_EQ(server.count("/vorher"), 1);
    int finished = 0;
    g_signal_connect(tab->webView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, int* n) {
                         if (e == WEBKIT_LOAD_FINISHED) ++*n;
                     }),
                     &finished);
    EXPECT_TRUE(gaveUp(*tab, vorher));
    ASSERT_TRUE(waitUntil([&] { return finished == 1 && tab->title.get() == "Vorher"; }));
    EXPECT_EQ(server.count("/vorher"), 2);
    EXPECT_FALSE(tab->showsErrorPage.get());

    // Once: given up again before the new try shows, the error page follows.
    gaveUp(*tab, vorher);
    gaveUp(*tab, vorher);
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Seite nicht geladen" && !tab->isLoading.get(); }))
        << tab->title.get();
    EXPECT_EQ(tab->url.get(), vorher);
    EXPECT_NE(pageText(*tab).find(vorher), std::string::npos);
    browser->close(tab);

    // A sent form is not sent again.
    server.serve("/formular", "<title>Formular</title><form method=post action=/gesendet><input name=a value=1></form>");
    server.serve("/gesendet", "<title>Gesendet</title>");
    tab = browser->newTab(server.url("/formular"), true, nullptr, false, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Formular" && !tab->isLoading.get(); }));
    eval(tab->webView(), "document.forms[0].submit()");
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Gesendet" && !tab->isLoading.get(); }));
    gaveUp(*tab, server.url("/gesendet"));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Seite nicht geladen" && !tab->isLoading.get(); }))
        << tab->title.get();
    EXPECT_EQ(server.count("/gesendet"), 1);
}

TEST_F(ErrorPageTest, LeavingAStuckPageForAFreshProcessShowsOnlyTheNewPagesFailure) {
    server.serve("/danach", "<title>Danach</title>");
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    struct Case {
        std::string to;
        std::string title;  // what the tab shows then
    };
    const Case cases[] = {{server.url("/danach"), "Danach"}, {refused, "Verbindung abgelehnt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        auto tab = tabWithAPage();
        // The page hangs in a loop; the program ends its process to go on.
        webkit_web_view_evaluate_javascript(tab->webView(), "for (;;) {}", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        tab->pageStuck = true;
        tab->loadAfresh(c.to);
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == c.title && !tab->isLoading.get(); })) << tab->title.get();
        pump(std::chrono::milliseconds(300));
        EXPECT_EQ(tab->title.get(), c.title);
        EXPECT_EQ(tab->url.get(), c.to);
        browser->close(tab);
    }
}

TEST_F(ErrorPageTest, TheTabCallsBlockedExactlyThePortsTheEngineBlocks) {
    // The engine's own list, port by port: an image of a blocked port fails
    // at once, one of any other port waits. Images are not loaded at all in
    // this view, so nothing is asked of any server.
    WebKitWebView* prober = WebConfig::make(false)->createView();
    g_object_ref_sink(prober);
    webkit_settings_set_auto_load_images(webkit_web_view_get_settings(prober), FALSE);
    webkit_web_view_load_html(prober, "<title>Ports</title>", "http://seite.invalid/");
    ASSERT_TRUE(waitForLoad(prober));
    std::set<int> engine;
    for (int from = 0; from < 65536; from += 16384) {
        const auto listed = eval(prober, "(() => { const image = new Image(), blocked = [];"
                                         "for (let port = " + std::to_string(from) + "; port < " +
                                             std::to_string(from + 16384) + "; ++port) {"
                                         "image.src = 'http://seite.invalid:' + port + '/bild.png';"
                                         "if (image.complete) blocked.push(port); }"
                                         "return blocked; })()");
        ASSERT_TRUE(listed) << from;
        for (const auto& port : Json::parse(*listed)) engine.insert(port.get<int>());
    }
    gtk_widget_destroy(GTK_WIDGET(prober));
    g_object_unref(prober);

    std::set<int> program;
    for (int port = 0; port < 65536; ++port)
        if (LoadFailure::blockedPort("http://127.0.0.1:" + std::to_string(port) + "/")) program.insert(port);
    EXPECT_GT(engine.size(), 70u);
    EXPECT_EQ(program, engine);

    // A page of each of these ports: the engine shows an empty page and
    // reports no failure, where a port it would connect to fails (nothing
    // listens).
    WebKitWebView* view = WebConfig::make(false)->createView();
    g_object_ref_sink(view);
    bool failed = false, finished = false;
    g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, bool* f) {
                         *f = true;
                         return TRUE;
                     }),
                     &failed);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, bool* f) {
                         if (e == WEBKIT_LOAD_FINISHED) *f = true;
                     }),
                     &finished);
    auto blocks = [&](int port) {
        failed = finished = false;
        webkit_web_view_load_uri(view, ("http://127.0.0.1:" + std::to_string(port) + "/").c_str());
        EXPECT_TRUE(waitUntil([&] { return finished; })) << port;
        return !failed;
    };
    std::set<int> either = engine;
    either.insert(program.begin(), program.end());
    for (int port : either) EXPECT_TRUE(blocks(port)) << port;
    EXPECT_FALSE(blocks(closedPort()));
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
}
