// Downloads by the real engine from a local server into a folder of the test.
#include "core/downloads.h"

#include <gtest/gtest.h>

#include <set>

#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

// Runs downloads through the real engine against a local test server and checks what the tracked
// list and the target folder then hold. The engine's download signal and explicit calls to track()
// lead to the same list item, whose id the tests keep to follow it. start() needs the tab's web
// view, and followEngine() must have run before the engine begins a download on its own. Outcomes
// arrive through the main loop, so a test waits until finished() holds before it reads the result.
class DownloadsTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        std::filesystem::create_directories(folder);
        // Connected before anything can start, so a download that a page begins by itself is
        // listed too, without a call to track().
        downloads.followEngine();
        tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
        tab->ensureWebView(false);
    }

    // Starts a download the way the download tool does.
    WebKitDownload* start(const std::string& path) {
        return webkit_web_view_download_uri(tab->webView(), server.url(path).c_str());
    }
    // An empty disposition leaves the header out altogether, so the name has to come from the
    // address. The binary content type gives the engine nothing to display.
    static HttpResponse attachment(std::string body, const std::string& disposition, int status = 200) {
        HttpResponse r;
        r.status = status;
        r.contentType = "application/octet-stream";
        r.body = std::move(body);
        if (!disposition.empty()) r.headers.emplace_back("Content-Disposition", disposition);
        return r;
    }
    // Returns a pointer into the list, or null for an unknown id. Look the item up again after a
    // wait instead of keeping the pointer, because the list may have changed meanwhile.
    const DownloadItem* item(const Uuid& id) const {
        for (const auto& i : downloads.items.get())
            if (i.id == id) return &i;
        return nullptr;
    }
    // True for either outcome, so a wait also ends on failure and the test must then check which
    // flag is set. An unknown id counts as not finished.
    bool finished(const Uuid& id) const {
        auto* i = item(id);
        return i && (i->done || i->failed);
    }
    std::set<std::string> filesInFolder() const {
        std::set<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(folder)) names.insert(f.path().filename().string());
        return names;
    }

    // Must stay declared above downloads: members are initialised in declaration order, and
    // downloads is constructed from this path.
    std::filesystem::path folder = dir_.path() / "Downloads";
    Downloads downloads{folder};
    Browser::TabPtr tab;
};

TEST_F(DownloadsTest, ProgressThenDone) {
    // Three MiB, so that the transfer has room to report progress between 0 and 1, which the last
    // check of this test requires.
    const std::string body(3 * 1024 * 1024, 'k');
    server.handle("/dateien/daten.bin", [&](const HttpRequest&) { return attachment(body, ""); });
    std::vector<double> seen;
    auto watch = downloads.items.observe([&] {
        if (!downloads.items->empty()) seen.push_back(downloads.items->front().progress);
    });
    WebKitDownload* d = start("/dateien/daten.bin");
    const Uuid id = downloads.track(d);  // the engine's signal tracked it already: same item
    // The main loop has not been run since the start, so the item is still in its first state: one
    // entry, no file, one active download. A second entry here would mean that track() does not
    // recognise a download it already follows.
    ASSERT_EQ(downloads.items->size(), 1u);
    EXPECT_EQ(downloads.items->front().id, id);
    EXPECT_EQ(downloads.items->front().name, "daten.bin");  // from the address until the destination is known
    EXPECT_FALSE(downloads.items->front().file);
    EXPECT_EQ(downloads.active(), 1);

    ASSERT_TRUE(waitUntil([&] { return finished(id); }));
    watch.disconnect();
    const auto* done = item(id);
    EXPECT_TRUE(done->done);
    EXPECT_FALSE(done->failed);
    EXPECT_EQ(done->progress, 1.0);
    EXPECT_EQ(done->name, "daten.bin");
    ASSERT_TRUE(done->file);
    EXPECT_EQ(*done->file, folder / "daten.bin");
    EXPECT_EQ(readFile(folder / "daten.bin").size(), body.size());
    EXPECT_EQ(downloads.active(), 0);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double p) { return p > 0 && p < 1; }))
        << "no progress between start and end was reported";
}

// The 404 answer has a body that could be saved like any other, so the status has to decide the
// outcome.
TEST_F(DownloadsTest, NotFoundFailsAndStaysFailed) {
    server.handle("/weg.zip", [&](const HttpRequest&) { return attachment("Nicht da", "", 404); });
    const Uuid id = downloads.track(start("/weg.zip"));
    ASSERT_TRUE(waitUntil([&] { return finished(id); }));
    pump(std::chrono::milliseconds(300));  // the engine's "finished" follows its "failed"
    EXPECT_TRUE(item(id)->failed);
    EXPECT_FALSE(item(id)->done);
    EXPECT_EQ(downloads.active(), 0);
}

TEST_F(DownloadsTest, AnswerCutOffByTheServerFails) {
    // The engine reports a download as finished when the server closes the
    // connection early; the file then holds only the first part.
    server.handle("/halb.bin", [](const HttpRequest&) {
        // Sends 30000 bytes but announces 100000, so 70000 are missing when the connection ends.
        auto r = attachment(std::string(30000, 'h'), "");
        r.announcedLength = 100000;
        return r;
    });
    // A compressed answer announces its compressed size: fewer bytes arrive
    // when compression did not pay off, and that download is complete.
    std::string raw;
    // A fixed seed gives the same noise in every run. The unsigned arithmetic wraps at 32 bits,
    // and bits 16 to 23 become the byte, since the low bits of such a generator repeat quickly.
    // The first step turns 7 into 3429651764, which yields byte 108.
    guint32 x = 7;
    for (int i = 0; i < 50000; ++i) raw += char((x = x * 1103515245 + 12345) >> 16);
    GZlibCompressor* gzip = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
    // Noise grows when packed, so the buffer gets 1024 spare bytes. That lets the single convert
    // call below take all the input and report that it finished.
    std::string packed(raw.size() + 1024, '\0');
    gsize read = 0, written = 0;
    ASSERT_EQ(g_converter_convert(G_CONVERTER(gzip), raw.data(), raw.size(), packed.data(), packed.size(),
                                  G_CONVERTER_INPUT_AT_END, &read, &written, nullptr),
              G_CONVERTER_FINISHED);
    g_object_unref(gzip);
    packed.resize(written);
    // The case depends on this: only if the packed form is larger does the saved file end up
    // shorter than the announced length.
    ASSERT_GT(packed.size(), raw.size());
    // Holds its own copy of the packed bytes, and they are sent with their true length, so this
    // answer is complete.
    server.handle("/gepackt.bin", [packed](const HttpRequest&) {
        auto r = attachment(packed, "");
        r.headers.emplace_back("Content-Encoding", "gzip");
        return r;
    });

    const Uuid cut = downloads.track(start("/halb.bin"));
    const Uuid whole = downloads.track(start("/gepackt.bin"));
    ASSERT_TRUE(waitUntil([&] { return finished(cut) && finished(whole); }));
    pump(std::chrono::milliseconds(300));
    EXPECT_TRUE(item(cut)->failed);
    EXPECT_FALSE(item(cut)->done);
    EXPECT_TRUE(item(whole)->done);
    EXPECT_FALSE(item(whole)->failed);
    ASSERT_TRUE(item(whole)->file);
    // The engine undoes the content encoding, so the file holds the 50000 original bytes and not
    // the packed ones.
    EXPECT_EQ(readFile(*item(whole)->file), raw);
}

TEST_F(DownloadsTest, SameNamesAtOnceAndTakenNamesGetNumbers) {
    // These files are on disk beforehand, so counting begins at 2. The number goes before the last
    // extension only, which turns archiv.tar.gz into "archiv.tar 2.gz", and at the end of a name
    // without an extension.
    writeFile(folder / "gleich.txt", "schon da");
    writeFile(folder / "archiv.tar.gz", "schon da");
    writeFile(folder / "LIESMICH", "schon da");
    struct Case {
        const char* path;
        const char* disposition;
        const char* expected;
    } cases[] = {
        {"/a", "attachment; filename=\"gleich.txt\"", "gleich 2.txt"},
        {"/b", "attachment; filename=\"gleich.txt\"", "gleich 3.txt"},
        {"/c", "attachment; filename=\"archiv.tar.gz\"", "archiv.tar 2.gz"},
        {"/d", "attachment; filename=\"LIESMICH\"", "LIESMICH 2"},
    };
    for (const auto& c : cases) {
        std::string body = std::string("Inhalt ") + c.path;
        std::string disposition = c.disposition;
        server.handle(c.path, [body, disposition](const HttpRequest&) {
            auto r = attachment(body, disposition);
            r.delay = std::chrono::milliseconds(300);  // all of them are running together
            return r;
        });
    }
    std::vector<Uuid> ids;
    // All four are started before the first wait, so the two that ask for gleich.txt compete while
    // neither has finished.
    for (const auto& c : cases) ids.push_back(downloads.track(start(c.path)));
    ASSERT_TRUE(waitUntil([&] { return std::all_of(ids.begin(), ids.end(), [&](auto& id) { return finished(id); }); }));
    std::set<std::string> names;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto* it = item(ids[i]);
        EXPECT_TRUE(it->done) << cases[i].path;
        names.insert(it->name);
        // Each body contains its own path, so two downloads writing to the same file, or swapping
        // files, would show here.
        EXPECT_EQ(readFile(*it->file), std::string("Inhalt ") + cases[i].path) << it->name;
    }
    // Both same-named downloads got a name of their own; which got which depends on timing.
    EXPECT_EQ(names, (std::set<std::string>{"gleich 2.txt", "gleich 3.txt", "archiv.tar 2.gz", "LIESMICH 2"}));
    EXPECT_EQ(readFile(folder / "gleich.txt"), "schon da");
}

TEST_F(DownloadsTest, NamesGivenToRunningDownloadsCountAsTaken) {
    // The destination is decided before the engine has written any file.
    server.handle("/slow", [](const HttpRequest&) {
        auto r = attachment("spaet", "");
        // The long delay keeps the engine from deciding a destination itself while the test emits
        // that signal by hand.
        r.delay = std::chrono::seconds(2);
        return r;
    });
    WebKitDownload* first = start("/slow");
    WebKitDownload* second = start("/slow");
    const Uuid a = downloads.track(first), b = downloads.track(second);
    // Asks for the same name twice with no file on disk. The second download can get "gleich
    // 2.txt" only if the name given to the first is looked up in the list as well as in the
    // folder.
    for (auto* d : {first, second}) {
        gboolean handled = FALSE;
        g_signal_emit_by_name(d, "decide-destination", "gleich.txt", &handled);
        EXPECT_TRUE(handled);
    }
    EXPECT_EQ(item(a)->name, "gleich.txt");
    EXPECT_EQ(item(b)->name, "gleich 2.txt");
    // A cancelled download fails; its name is free again.
    webkit_download_cancel(first);
    webkit_download_cancel(second);
    ASSERT_TRUE(waitUntil([&] { return finished(a) && finished(b); }));
    EXPECT_TRUE(item(a)->failed);
    EXPECT_TRUE(item(b)->failed);
    WebKitDownload* third = start("/slow");
    const Uuid c = downloads.track(third);
    gboolean handled = FALSE;
    g_signal_emit_by_name(third, "decide-destination", "gleich.txt", &handled);
    // The failed item of the first download is still listed under this name, so names of failed
    // items must not count as taken.
    EXPECT_EQ(item(c)->name, "gleich.txt");
    webkit_download_cancel(third);
    ASSERT_TRUE(waitUntil([&] { return finished(c); }));
}

TEST_F(DownloadsTest, HostileNamesStayInTheFolder) {
    // Covers climbing up, a name that is only dots, an absolute path, and the encoded form, in
    // which the slashes appear only after decoding.
    struct Case {
        const char* path;
        const char* disposition;
    } cases[] = {
        {"/x1", "attachment; filename=\"../../boese.sh\""},
        {"/x2", "attachment; filename=\"..\""},
        {"/x3", "attachment; filename=\"/etc/kalvorine-test\""},
        {"/x4", "attachment; filename*=UTF-8''..%2F..%2Fnoch-boeser.sh"},
    };
    for (const auto& c : cases) {
        std::string disposition = c.disposition;
        server.handle(c.path, [disposition](const HttpRequest&) { return attachment("#!/bin/sh\n", disposition); });
    }
    std::vector<Uuid> ids;
    for (const auto& c : cases) ids.push_back(downloads.track(start(c.path)));
    ASSERT_TRUE(waitUntil([&] { return std::all_of(ids.begin(), ids.end(), [&](auto& id) { return finished(id); }); }));
    for (const auto& id : ids) {
        const auto* it = item(id);
        ASSERT_TRUE(it->file);
        EXPECT_EQ(it->file->parent_path(), folder) << it->name;
        // Fails for an empty name as well as for one made only of dots, since neither contains
        // another character.
        EXPECT_NE(it->name.find_first_not_of("."), std::string::npos) << it->name;
        EXPECT_EQ(it->name.find('/'), std::string::npos) << it->name;
    }
    // Four entries for four downloads: none replaced another, and none ended up somewhere else.
    EXPECT_EQ(filesInFolder().size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "boese.sh"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "noch-boeser.sh"));
    EXPECT_FALSE(std::filesystem::exists("/etc/kalvorine-test"));
}

TEST_F(DownloadsTest, BareNames) {
    // What follows the last slash is the name. If that is empty, "." or "..", the name becomes
    // "Download", so "dir/" does too, while .profile keeps its leading dot.
    struct Case {
        const char* suggested;
        const char* bare;
    } cases[] = {
        {"bericht.pdf", "bericht.pdf"}, {"a/b/c.txt", "c.txt"}, {"../../x.sh", "x.sh"}, {"", "Download"},
        {".", "Download"},              {"..", "Download"},     {"dir/", "Download"},   {"dir/..", "Download"},
        {".profile", ".profile"},
    };
    for (const auto& c : cases) EXPECT_EQ(Downloads::bareName(c.suggested), c.bare) << c.suggested;

    // Too long for a file name with a counter: cut at a character boundary,
    // before a short extension.
    const std::string a240(240, 'a'), ae = "\xC3\xA4";
    std::string umlauts;
    for (int i = 0; i < 200; ++i) umlauts += ae;
    // The limit is 240 bytes, and each umlaut takes two. With ".pdf" 236 bytes remain, which is
    // 118 umlauts. A leading "x" shifts the pairs, so 235 bytes would split one and only 234 are
    // kept. An ending of 30 letters is too long to be preserved and is cut off with the rest.
    struct Long {
        std::string suggested, bare;
    } longCases[] = {
        {a240, a240},
        {a240 + "b", a240},
        {umlauts + ".pdf", umlauts.substr(0, 236) + ".pdf"},
        {"x" + umlauts + ".pdf", "x" + umlauts.substr(0, 234) + ".pdf"},
        {umlauts + "." + std::string(30, 'e'), umlauts.substr(0, 240)},
        {"x" + umlauts, "x" + umlauts.substr(0, 238)},
    };
    for (const auto& c : longCases) EXPECT_EQ(Downloads::bareName(c.suggested), c.bare) << c.suggested.size();
}

TEST_F(DownloadsTest, PageLinkDownloadsAndClearingFinished) {
    server.serve("/notiz.txt", "Notiz", "text/plain");
    server.serve("/seite", "<!doctype html><a id='l' href='/notiz.txt' download='notiz.txt'>Notiz</a>");
    server.handle("/langsam.bin", [](const HttpRequest&) {
        auto r = attachment("langsam", "attachment; filename=\"langsam.bin\"");
        r.delay = std::chrono::seconds(3);
        return r;
    });
    server.handle("/fehlt", [](const HttpRequest&) { return attachment("", "", 404); });
    ASSERT_TRUE(loadAndWait(*tab, server.url("/seite")));
    eval(tab->webView(), "document.getElementById('l').click()");
    // The page started this download, so the test has no id for it and looks at the front of the
    // list, which is empty until the engine's signal arrives.
    ASSERT_TRUE(waitUntil([&] { return !downloads.items->empty() && downloads.items->front().done; }));
    EXPECT_EQ(downloads.items->front().name, "notiz.txt");
    EXPECT_EQ(readFile(folder / "notiz.txt"), "Notiz");

    const Uuid slow = downloads.track(start("/langsam.bin"));
    const Uuid missing = downloads.track(start("/fehlt"));
    ASSERT_TRUE(waitUntil([&] { return finished(missing); }));
    ASSERT_EQ(downloads.items->size(), 3u);
    EXPECT_EQ(downloads.active(), 1);
    // The list now holds one done, one running and one failed item. Clearing must drop both ended
    // ones in a single change, so observers are told once, not once per removed item.
    int notifications = 0;
    auto watch = downloads.items.observe([&] { ++notifications; });
    downloads.clearFinished();
    watch.disconnect();
    EXPECT_EQ(notifications, 1);
    ASSERT_EQ(downloads.items->size(), 1u);
    EXPECT_EQ(downloads.items->front().id, slow);
    // The remaining download must still be followed after the list has shrunk around it, and once
    // it ends it stays listed until the next clearing.
    ASSERT_TRUE(waitUntil([&] { return finished(slow); }));
    EXPECT_EQ(downloads.items->size(), 1u);
}

}  // namespace
