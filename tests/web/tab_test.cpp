/*
 * Drives real web views against a local HTTP server and checks what a tab reports about them:
 * address, title, progress, history flags, and the visits that reach the store. Most tests make a
 * tab through the fixture's browser, start a load and then wait, because the engine reports its
 * results from the main loop after the call has returned. The end of a load and the arrival of a
 * title are separate events, so a test that compares titles waits for both.
 */
#include "core/tab.h"

#include <algorithm>
#include <atomic>

#include "support/web_view_waits.h"
#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

class TabTest : public WebTest {};

namespace {

// The colour of one pixel of what the view shows, as 0xAARRGGBB.
std::optional<std::uint32_t> pixelAt(WebKitWebView* view, int x, int y) {
    cairo_surface_t* surface = snapshot(view);
    if (!surface) return std::nullopt;
    // The stride counts bytes and may include padding, so the row is found before the cast; after
    // it, x counts whole 32-bit pixels. Both x and y must lie inside the snapshot.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
    cairo_surface_destroy(surface);
    return pixel;
}

}  // namespace

TEST_F(TabTest, LoadingUpdatesTheObservedFields) {
    server.serve("/a", "<title>Erste Seite</title><p>a</p>");
    server.serve("/b", "<title>Zweite</title><p>b</p>");
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    std::vector<std::string> titles;
    // Observed before the first load, so that the list holds each change in order, the empty
    // titles between pages included.
    tab->title.observe([&] { titles.push_back(tab->title.get()); });

    ASSERT_TRUE(loadAndWait(*tab, server.url("/a")));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Erste Seite"; }));
    EXPECT_EQ(tab->url.get(), server.url("/a"));
    EXPECT_FALSE(tab->isLoading.get());
    EXPECT_DOUBLE_EQ(tab->progress.get(), 1.0);
    // The blank tab left no entry to return to, so the first page loaded has nothing behind it.
    EXPECT_FALSE(tab->canGoBack.get());

    ASSERT_TRUE(loadAndWait(*tab, server.url("/b")));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Zweite"; }));
    EXPECT_TRUE(tab->canGoBack.get());
    tab->goBack();
    // Address, history flag and title do not change in one step, so going back counts as done only
    // when all three hold together.
    ASSERT_TRUE(waitUntil([&] {
        return tab->url.get() == server.url("/a") && tab->canGoForward.get() && tab->title.get() == "Erste Seite";
    }));
    // Each page's title once; until it arrives, the page shown has none.
    std::erase(titles, "");
    EXPECT_EQ(titles, (std::vector<std::string>{"Erste Seite", "Zweite", "Erste Seite"}));

    // Every finished page is a visit, going back too; the titles arrived
    // after the loads had finished.
    ASSERT_TRUE(waitUntil([&] { return store->history->size() == 3; }));
    const auto& h = store->history.get();
    std::vector<std::pair<std::string, std::string>> visits;
    for (const auto& e : h) visits.emplace_back(e.url, e.title);
    // Visits are not merged by address: returning to /a adds a second entry for it. The list reads
    // the same from both ends, so this check says nothing about whether the newest visit comes
    // first.
    EXPECT_EQ(visits, (std::vector<std::pair<std::string, std::string>>{
                          {server.url("/a"), "Erste Seite"}, {server.url("/b"), "Zweite"}, {server.url("/a"), "Erste Seite"}}));
    EXPECT_TRUE(store->historyDirty);
}

TEST_F(TabTest, AFirstPageThatNeverCommitsLeavesTheAddressAsked) {
    // The engine falls back to the empty document's address, "", when the
    // first load of a view stops before its page commits.
    std::atomic<bool> asked{false};
    // The delay keeps the answer outstanding while the test stops the load. Waiting for the flag
    // makes sure that the request has reached the server, so the stop meets a load under way and
    // not one still to begin.
    server.handle("/langsam", [&](const HttpRequest&) {
        asked = true;
        return HttpResponse{.body = "<title>Zu spät</title>", .delay = std::chrono::seconds(5)};
    });
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    std::vector<std::optional<std::string>> seen;
    tab->url.observe([&] { seen.push_back(tab->url.get()); });
    tab->load(server.url("/langsam"));
    ASSERT_TRUE(waitUntil([&] { return asked.load(); }));
    webkit_web_view_stop_loading(tab->webView());
    ASSERT_TRUE(waitUntil([&] { return !webkit_web_view_is_loading(tab->webView()); }));
    EXPECT_EQ(tab->url.get(), server.url("/langsam"));
    // Checks each value the observer saw, since a brief change to "" would not show in the final
    // address.
    for (const auto& address : seen) EXPECT_EQ(address, server.url("/langsam"));
}

TEST_F(TabTest, SleepKeepsAddressAndWakingLoadsIt) {
    server.serve("/p", "<title>Schlaf</title>");
    auto tab = browser->newTab(server.url("/p"), false, nullptr, false, nullptr);
    ASSERT_NE(tab->webView(), nullptr);  // a background tab with an address loads at once
    ASSERT_TRUE(waitForLoad(tab->webView()));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Schlaf"; }));

    tab->sleep();
    EXPECT_EQ(tab->webView(), nullptr);
    EXPECT_FALSE(tab->isLoading.get());
    EXPECT_EQ(tab->title.get(), "Schlaf");
    EXPECT_EQ(tab->url.get(), server.url("/p"));

    // Counted after the first load, so that the checks below measure only new requests: one for
    // waking by selection, then one more for the reload.
    int before = server.count("/p");
    browser->select(tab);
    ASSERT_NE(tab->webView(), nullptr);
    ASSERT_TRUE(waitForLoad(tab->webView()));
    EXPECT_EQ(server.count("/p"), before + 1);
    // Selecting an awake tab reloads nothing; goBack on a sleeping tab does nothing.
    browser->select(tab);
    tab->sleep();
    tab->goBack();
    EXPECT_EQ(tab->webView(), nullptr);
    // Unlike goBack, reload gives a sleeping tab a new view and loads its address.
    tab->reload();
    ASSERT_NE(tab->webView(), nullptr);
    ASSERT_TRUE(waitForLoad(tab->webView()));
    EXPECT_EQ(server.count("/p"), before + 2);
}

TEST_F(TabTest, DisplayTitle) {
    struct Case {
        std::optional<std::string> url;
        std::string title;
        std::string shown;
    };
    // A title wins over the address. Without one, a file shows its decoded name ("Q3%20final.pdf"
    // becomes "Q3 final.pdf") and a web page its host without path or query; about:blank counts as
    // no address at all.
    const Case cases[] = {
        {std::nullopt, "", "Neuer Tab"},
        {"file:///home/jana/Berichte/Q3%20final.pdf", "", "Q3 final.pdf"},
        {"https://www.example.org/pfad?x=1", "", "www.example.org"},
        {"about:blank", "", "Neuer Tab"},
        {"https://www.example.org/", "Beispiel", "Beispiel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserTab::create(Uuid::random(), c.url, c.title)->displayTitle(), c.shown) << c.url.value_or("-");
}

TEST_F(TabTest, ATabsTitleIsThePagesItShowsNeverTheOneBefore) {
    // A PDF without a title of its own.
    const std::string pdf =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
    server.serve("/downloads", "<title>Downloads</title>");
    server.serve("/ohne", "<p>kein Titel</p>");
    server.serve("/bericht.pdf", pdf, "application/pdf");
    // This hook is shared by all tabs and outlives the test, so it is set back to null at the end;
    // a later test would otherwise get this error page.
    BrowserTab::errorPage() = [](const std::string&, const LoadFailure&) { return std::string("<title>Fehlerseite</title>"); };
    struct Case {
        std::string url;
        std::string title;  // the tab's title once the page shows
        std::string shown;  // what the tab rows, the palette and tabs_list show
    };
    // The untitled web pages fall back to the bare host, without the server's port.
    const Case cases[] = {
        {server.url("/ohne"), "", "127.0.0.1"},
        {server.url("/bericht.pdf"), "", "127.0.0.1"},
        {fileURL("Bericht Q3.pdf", pdf), "", "Bericht Q3.pdf"},
        {"http://127.0.0.1:9/", "Fehlerseite", "Fehlerseite"},  // a page that failed: its error page's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
        // Each case starts from a page with a title, so that a title wrongly carried over to the
        // next page would be noticed.
        ASSERT_TRUE(loadAndWait(*tab, server.url("/downloads")));
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Downloads"; }));
        tab->load(c.url);
        // An empty title alone proves little, as it may only mean that the old one was cleared;
        // the load must have ended too.
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == c.title && !tab->isLoading.get(); })) << tab->title.get();
        pump(std::chrono::milliseconds(100));  // a title that came late
        EXPECT_EQ(tab->title.get(), c.title);
        EXPECT_EQ(tab->displayTitle(), c.shown);
        browser->close(tab);
    }
    BrowserTab::errorPage() = nullptr;
    // The untitled PDF's visit has no title either.
    const auto& h = store->history.get();
    auto visit = std::find_if(h.begin(), h.end(), [&](const HistoryEntry& e) { return e.url == server.url("/bericht.pdf"); });
    ASSERT_NE(visit, h.end());
    EXPECT_EQ(visit->title, "");
}

TEST_F(TabTest, LocalFilesOpenAsPagesOrText) {
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, fileURL("daten.json", "{\"<b>\": \"ä\"}")));
    // Read as HTML, the "<b>" in the file would become an element and vanish from the text checked
    // next.
    EXPECT_EQ(eval(tab->webView(), "document.contentType"), "\"text/plain\"");
    // The script's value comes back as JSON text, so the file's quotes are escaped once for JSON
    // and once more for C++.
    EXPECT_EQ(eval(tab->webView(), "document.body.innerText.trim()"), "\"{\\\"<b>\\\": \\\"ä\\\"}\"");
    // The upper-case ending must still open the file as a page, or there would be no b element to
    // find.
    ASSERT_TRUE(loadAndWait(*tab, fileURL("seite.HTML", "<title>Datei</title><b>fett</b>")));
    EXPECT_EQ(eval(tab->webView(), "document.querySelector('b').textContent"), "\"fett\"");
    EXPECT_TRUE(store->history->empty());  // files are no visits
}

TEST_F(TabTest, PopupConfigurationIsUsedOnce) {
    auto opener = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    auto* openerView = opener->ensureWebView(false);
    auto popup = BrowserTab::create(Uuid::random(), std::nullopt, "", false, WebConfig::popup(openerView, false));
    ASSERT_NE(popup->webView(), nullptr);  // made at once
    // Sharing the opener's content manager shows that the view was made from the popup
    // configuration.
    EXPECT_EQ(webkit_web_view_get_user_content_manager(popup->webView()),
              webkit_web_view_get_user_content_manager(openerView));
    // Sleeping drops the view made from that configuration. The next one is built like a normal
    // tab's, with a content manager of its own, the persistent context and the usual user agent.
    popup->sleep();
    popup->ensureWebView(false);
    EXPECT_NE(webkit_web_view_get_user_content_manager(popup->webView()),
              webkit_web_view_get_user_content_manager(openerView));
    EXPECT_EQ(webkit_web_view_get_context(popup->webView()), WebConfig::persistentContext());
    EXPECT_NE(std::string(webkit_settings_get_user_agent(webkit_web_view_get_settings(popup->webView())))
                  .find(" Version/26.0 Safari/605.1.15"),
              std::string::npos);
}

TEST_F(TabTest, APageWithoutABackgroundOfItsOwnStaysReadable) {
    // The engine's background colour is the page's own base colour, not one
    // beyond its edges: the window's dark colour there would put black text
    // on near-black.
    server.serve("/schlicht", "<p>Nur Text</p>");
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    tab->ensureWebView(false);
    hostOffscreen(tab->webView());
    ASSERT_TRUE(loadAndWait(*tab, server.url("/schlicht")));
    // The point lies inside the 1024 by 768 window and well below the single line of text, so it
    // shows bare background: opaque white. It is polled because painting may follow the end of the
    // load.
    ASSERT_TRUE(waitUntil([&] { return pixelAt(tab->webView(), 500, 500) == 0xffffffffu; }));
}
