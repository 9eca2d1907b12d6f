/*
 * Exercises tab icons from end to end: a local HTTP server hands out pages and generated images,
 * and the tests look either at a tab's favicon after a navigation or at the callback of a fetch
 * started directly. The navigation tests also count the server's requests to prove what was
 * fetched and what was not. Loads and fetches finish asynchronously, so an expectation that an
 * icon stays empty comes after a wait that gives a wrong one time to show up.
 */
#include "core/favicon_fetch.h"

#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

// Builds a square RGBA image in memory and returns it as PNG bytes. The noise and the compression
// level set the file size apart from the pixel size: noise hardly compresses, while one flat
// colour at level "9" shrinks even a large picture to a small file.
std::string png(int size, bool noise = false, const char* compression = "0") {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    if (noise) {
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        auto length = gdk_pixbuf_get_byte_length(pixbuf);
        guint32 x = 12345;
        // A fixed seed makes each run produce the same bytes. The shift takes higher bits of the
        // state, because the lowest bits of such a generator repeat after very few steps.
        for (gsize i = 0; i < length; ++i) pixels[i] = guchar((x = x * 1103515245 + 12345) >> 16);
    }
    gchar* buffer = nullptr;
    gsize length = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, "compression", compression, nullptr);
    // The length is passed explicitly because PNG data contains zero bytes. The string holds its
    // own copy, so the GLib buffer can be freed right after.
    std::string out(buffer, length);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

}  // namespace

class FaviconTest : public WebTest {};

TEST_F(FaviconTest, FetchedOncePerHostWithoutCookies) {
    server.handle("/a", [](const HttpRequest&) {
        HttpResponse r;
        r.body = "<link rel=\"icon\" href=\"/i.png\"><link rel=\"apple-touch-icon\" href=\"/gross.png\"><title>A</title>";
        r.headers.push_back({"Set-Cookie", "sitzung=geheim; Path=/"});
        return r;
    });
    server.serve("/b", "<title>B</title>");
    server.serve("/i.png", png(16), "image/png");
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/a")));
    ASSERT_TRUE(waitUntil([&] { return bool(tab->favicon.get()); }));
    EXPECT_EQ(gdk_pixbuf_get_width(tab->favicon->get()), 16);
    EXPECT_EQ(server.count("/gross.png"), 0);  // the first icon link in document order
    auto requests = server.requests();
    for (const auto& r : requests)
        if (r.path == "/i.png") {
            // The response for /a set a cookie with Path=/, which an ordinary request of that page
            // to this host would carry.
            EXPECT_EQ(r.header("cookie"), "");
        }

    // Another page of the same host keeps the icon and fetches nothing.
    auto icon = tab->favicon.get();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/b")));
    // Gives an unwanted fetch time to reach the server; read at once, the counts below would prove
    // little.
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(server.count("/i.png"), 1);
    EXPECT_EQ(server.count("/favicon.ico"), 0);
    EXPECT_TRUE(tab->favicon.get() == icon);

    // Another host clears it when the navigation starts.
    std::string other = "http://localhost:" + std::to_string(server.port()) + "/b";
    // Becomes true only if the observer sees an empty icon while the tab is still loading. An icon
    // dropped after the load had finished would leave it false.
    bool clearedAtStart = false;
    auto connection = tab->favicon.observe([&] {
        if (!tab->favicon.get() && tab->isLoading.get()) clearedAtStart = true;
    });
    ASSERT_TRUE(loadAndWait(*tab, other));
    // The observer writes to a local variable, so it is detached before the test goes on.
    connection.disconnect();
    EXPECT_TRUE(clearedAtStart);
    ASSERT_TRUE(waitUntil([&] { return server.count("/favicon.ico") == 1; }));  // the origin's default icon
}

TEST_F(FaviconTest, OnlySmallIconsOverHttp) {
    auto localIcon = fileURL("icon.png", png(16));
    server.serve("/lokal", "<link rel=icon href=\"" + localIcon + "\"><title>L</title>");
    server.serve("/gross", "<link rel=icon href=/gross.png><title>G</title>");
    std::string big = png(600, true);
    // 600 x 600 pixels of 4 bytes are 1,440,000 bytes of noise, stored at compression level "0".
    // The assertion makes sure that the picture still exceeds the byte limit if that limit is ever
    // raised.
    ASSERT_GT(big.size(), FaviconFetch::maxBytes);
    server.serve("/gross.png", big, "image/png");

    auto tab = browser->newTab(std::nullopt, true, nullptr, true, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/lokal")));
    auto tab2 = browser->newTab(std::nullopt, false, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab2, "http://localhost:" + std::to_string(server.port()) + "/gross"));
    ASSERT_TRUE(waitUntil([&] { return server.count("/gross.png") == 1; }));
    // The request has been made, so an empty icon must come from rejecting the answer; the pause
    // lets that answer arrive first.
    pump(std::chrono::milliseconds(300));
    EXPECT_FALSE(tab->favicon.get());
    EXPECT_FALSE(tab2->favicon.get());

    // The fetch itself refuses every scheme but http and https.
    for (auto url : {localIcon.c_str(), "data:image/png;base64,AAAA", "ftp://127.0.0.1/x.png"}) {
        bool done = false;
        Favicon got;
        // The callback has to run for a refused address as well, with an empty Favicon. The test
        // waits for it and does not take silence for a refusal.
        FaviconFetch::start(url, [&](Favicon f) {
            got = f;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; })) << url;
        EXPECT_FALSE(got) << url;
    }
}

TEST_F(FaviconTest, SmallFilesOfHugeImagesAreNotDecodedWhole) {
    // A few bytes can declare an image of hundreds of megabytes; decoded on
    // the main thread it would freeze the window and fill the memory.
    const int side = 12000;
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(side) +
                            "\" height=\"" + std::to_string(side) + "\"><rect width=\"100%\" height=\"100%\" fill=\"red\"/></svg>";
    // At 4 bytes a pixel, 12000 x 12000 would take 576 MB once decoded, although the SVG text has
    // fewer than 200 characters.
    server.serve("/riesig.svg", svg, "image/svg+xml");
    const std::string raster = png(2000, false, "9");
    // 2000 x 2000 flat pixels are 16 MB decoded, yet the file stays under the byte limit. Its
    // refusal below can therefore only be due to its dimensions.
    ASSERT_LT(raster.size(), FaviconFetch::maxBytes);
    server.serve("/riesig.png", raster, "image/png");

    // Turns the asynchronous fetch into a call that returns the icon, by waiting until the
    // callback has run. It uses EXPECT_TRUE because the ASSERT macros need a function that returns
    // void.
    auto fetch = [](const std::string& url) {
        bool done = false;
        Favicon got;
        FaviconFetch::start(url, [&](Favicon f) {
            got = f;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(60))) << url;
        return got;
    };
    // A drawing is drawn small; a picture that large is no icon.
    Favicon drawn = fetch(server.url("/riesig.svg"));
    ASSERT_TRUE(drawn);
    EXPECT_LE(gdk_pixbuf_get_width(drawn.get()), FaviconFetch::maxSide);
    EXPECT_LE(gdk_pixbuf_get_height(drawn.get()), FaviconFetch::maxSide);
    EXPECT_FALSE(fetch(server.url("/riesig.png")));
    // An ordinary icon is kept at its own size.
    server.serve("/klein.png", png(48), "image/png");
    Favicon small = fetch(server.url("/klein.png"));
    ASSERT_TRUE(small);
    EXPECT_EQ(gdk_pixbuf_get_width(small.get()), 48);
}

TEST_F(FaviconTest, AnIconThatArrivesAfterLeavingItsHostIsNotShown) {
    server.serve("/a", "<link rel=icon href=/langsam.png><title>A</title>");
    // Atomic because the handler sets it on the server's thread while the test's thread reads it.
    std::atomic<bool> asked{false};
    server.handle("/langsam.png", [&](const HttpRequest&) {
        asked = true;
        HttpResponse r;
        r.contentType = "image/png";
        r.body = png(16);
        // Long enough for the tab to reach the other host first, and shorter than the 2000 ms
        // pumped at the end, so the late icon has arrived by the time of the check.
        r.delay = std::chrono::milliseconds(1500);
        return r;
    });
    server.serve("/b", "<title>B</title>");  // its /favicon.ico is missing
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/a")));
    for (int i = 0; i < 100 && !asked; ++i) pump(std::chrono::milliseconds(10));  // the server's thread wakes no one
    ASSERT_TRUE(asked);
    ASSERT_TRUE(loadAndWait(*tab, "http://localhost:" + std::to_string(server.port()) + "/b"));
    ASSERT_TRUE(waitUntil([&] { return server.count("/favicon.ico") == 1; }));
    pump(std::chrono::milliseconds(2000));  // the first host's icon has arrived meanwhile
    EXPECT_FALSE(tab->favicon.get());
}

TEST_F(FaviconTest, AServerThatNeverAnswersIsGivenUp) {
    const std::string icon = png(16);
    server.handle("/stumm.png", [icon](const HttpRequest&) {
        HttpResponse r;
        r.contentType = "image/png";
        r.body = icon;
        r.delay = std::chrono::seconds(300);  // until the server stops
        return r;
    });
    auto got = std::make_shared<std::optional<Favicon>>();  // outlives the test if the fetch does
    FaviconFetch::start(server.url("/stumm.png"), [got](Favicon f) { *got = std::move(f); });
    // The limit is the fetch's own timeout plus 20 seconds of slack, so the test follows the
    // constant when it changes.
    ASSERT_TRUE(waitUntil([&] { return got->has_value(); }, std::chrono::seconds(FaviconFetch::timeoutSeconds + 20)));
    // The outer optional says that the callback ran, the Favicon inside it that no icon came.
    EXPECT_FALSE(**got);
}
