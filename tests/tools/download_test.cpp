// download: fetched through the tab's web view into the Downloads folder,
// watched by the item it started; failures and slow downloads are ordinary
// answers.
#include <gtest/gtest.h>

#include "base/random.h"
#include "base/text.h"
#include "core/downloads.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "tools/file_tools.h"
#include "tools/tool_dispatch.h"
#include "tools_fixture.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::ToolsTest;

// Gives each test its own server, conversation and tab. The blank tab becomes the conversation's
// current one, so the tool has a web view to fetch through. Tests put the files they expect into
// made, and TearDown deletes them from the real Downloads folder.
class DownloadToolTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        s = conversation();
        tab = addTab("about:blank");
        s->currentTabID.set(tab->id);
    }
    void TearDown() override {
        // The limit is set through a static function and outlives the test object, so a test that
        // shortened it must not pass its value on to the next.
        Tools::setDownloadWatchLimitForTesting(120s);
        // remove only returns false for a path that does not exist, so a download that never wrote
        // its file may be listed too.
        for (const auto& f : made) std::filesystem::remove(f);
        ToolsTest::TearDown();
    }
    static test::HttpResponse file(std::string body, int status = 200, std::chrono::milliseconds delay = 0ms) {
        test::HttpResponse r;
        r.status = status;
        r.contentType = "application/octet-stream";
        r.body = std::move(body);
        r.delay = delay;
        return r;
    }
    // Parallel tests share the Downloads folder: file names of their own.
    std::string name(const std::string& stem) { return stem + "-" + mark + ".bin"; }

    test::HttpServer server;
    std::shared_ptr<ChatSession> s;
    Browser::TabPtr tab;
    std::vector<std::filesystem::path> made;
    // Drawn once per test object: name("weg") gives the same file name throughout one test and
    // another one in the next.
    std::string mark = secureRandomHex(4);
};

TEST_F(DownloadToolTest, DoneWithTheTabsCookies) {
    // Without the cookie the answer is an empty 403, so a fetch outside the tab's session could
    // not produce the expected text.
    server.handle("/" + name("daten"), [](const test::HttpRequest& request) {
        // Only the tab's own session gets the file.
        return request.header("cookie").find("sitzung=kv7") != std::string::npos ? file("Inhalt der Datei")
                                                                                 : file("", 403);
    });
    server.handle("/anmelden", [](const test::HttpRequest&) {
        test::HttpResponse r;
        r.body = "<title>Angemeldet</title>";
        r.headers.emplace_back("Set-Cookie", "sitzung=kv7; Path=/");
        return r;
    });
    tab->load(server.url("/anmelden"));
    // The login page must have finished loading first, as its response sets the cookie that the
    // download needs.
    ASSERT_TRUE(test::waitUntil([&] { return tab->title.get() == "Angemeldet" && !tab->isLoading.get(); }));

    auto r = call("download", {{"url", server.url("/" + name("daten"))}}, s);
    const auto target = Downloads::userFolder() / name("daten");
    // Listed before the assertions, because a failing ASSERT leaves the test at once and TearDown
    // still has to find the file.
    made.push_back(target);
    ASSERT_FALSE(failed(r)) << text(r);
    EXPECT_EQ(text(r), "Gespeichert: " + target.string());
    EXPECT_EQ(r["content"].size(), 1u);
    EXPECT_EQ(test::readFile(target), "Inhalt der Datei");
    const auto& row = Downloads::shared().items->front();
    EXPECT_TRUE(row.done);
    EXPECT_EQ(row.file, target);
}

TEST_F(DownloadToolTest, ANameTooLongForAFileIsShortenedAtACharacterBoundary) {
    // 300 bytes of umlauts and the extension, as the server names the file.
    std::string umlauts;
    // "ä" takes two bytes in UTF-8, so 150 of them make 300 bytes, and a cut at an arbitrary byte
    // could split one.
    for (int i = 0; i < 150; ++i) umlauts += "ä";
    const std::string suggested = mark + umlauts + ".pdf";
    // With false as its last argument the call escapes non-ASCII bytes as well: "ä" becomes
    // %C3%A4, the form that filename*=UTF-8'' expects. The result belongs to the caller and is
    // freed once copied.
    gchar* quoted = g_uri_escape_string(suggested.c_str(), nullptr, false);
    const std::string disposition = std::string("attachment; filename*=UTF-8''") + quoted;
    g_free(quoted);
    server.handle("/lang", [&](const test::HttpRequest&) {
        auto r = file("lang benannt");
        r.headers.emplace_back("Content-Disposition", disposition);
        return r;
    });
    auto r = call("download", {{"url", server.url("/lang")}}, s);
    ASSERT_FALSE(failed(r)) << text(r);
    // The shortened name is not known beforehand, so the path is taken from the answer, after its
    // fixed prefix.
    const std::filesystem::path saved = text(r).substr(std::string("Gespeichert: ").size());
    made.push_back(saved);
    EXPECT_EQ(saved.parent_path(), Downloads::userFolder());
    const std::string name = saved.filename().string();
    EXPECT_LE(name.size(), 240u);
    EXPECT_TRUE(isValidUtf8(name));
    EXPECT_TRUE(name.starts_with(mark + "ää"));
    // The cut takes umlauts from the end of the stem and keeps the extension; a name simply cut at
    // the limit would lose ".pdf".
    EXPECT_TRUE(name.ends_with("ä.pdf"));
    EXPECT_EQ(test::readFile(saved), "lang benannt");
}

TEST_F(DownloadToolTest, AFailedDownloadIsAnOrdinaryAnswer) {
    // No handler is registered for this name, so the server has no file to give. The tool reports
    // that as text, not as a tool error.
    auto r = call("download", {{"url", server.url("/" + name("fehlt"))}}, s);
    EXPECT_FALSE(failed(r));
    EXPECT_EQ(text(r), "Download fehlgeschlagen.");
    EXPECT_TRUE(Downloads::shared().items->front().failed);
    EXPECT_FALSE(std::filesystem::exists(Downloads::userFolder() / name("fehlt")));
}

TEST_F(DownloadToolTest, StillRunningAfterTheLimitAndWatchingItsOwnItem) {
    // The limit of 700 ms runs out well before the server's delay of 5 s.
    Tools::setDownloadWatchLimitForTesting(700ms);
    server.handle("/" + name("langsam"), [](const test::HttpRequest&) { return file("spät", 200, 5s); });
    auto r = call("download", {{"url", server.url("/" + name("langsam"))}}, s);
    EXPECT_FALSE(failed(r));
    EXPECT_EQ(text(r), "Download läuft noch (siehe Downloads).");
    ASSERT_FALSE(Downloads::shared().items->empty());
    // A copy, not a reference: the list changes later in this test.
    const auto running = Downloads::shared().items->front();
    EXPECT_FALSE(running.done || running.failed) << "the download goes on";

    // Rows that arrive or go while the tool watches do not mislead it.
    Tools::setDownloadWatchLimitForTesting(20s);
    server.handle("/" + name("zweite"), [](const test::HttpRequest&) { return file("auch spät", 200, 1500ms); });
    std::optional<Json> answer;
    // Runs as a task of its own, so the test can change the list while the tool is still watching.
    // args is a local of the coroutine and stays alive across the co_await.
    spawn([&, url = server.url("/" + name("zweite"))]() -> Task<void> {
        Json args = {{"url", url}};
        Json result = co_await Tools::run("download", args, s);
        answer = std::move(result);
    });
    // The slow first download still has its row, hence at least two. The name check makes sure
    // that the tool's own row is in place before another is put ahead of it.
    ASSERT_TRUE(test::waitUntil([&] { return Downloads::shared().items->size() >= 2 &&
                                             Downloads::shared().items->front().name == name("zweite"); }));
    // A finished row at the front: a tool that watched the front row or a fixed position would
    // take this one for its own and answer too early.
    DownloadItem other;
    other.name = "Andere.pdf";
    other.done = true;
    other.progress = 1;
    Downloads::shared().items.modify([&](auto& list) { list.insert(list.begin(), other); });
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    const auto second = Downloads::userFolder() / name("zweite");
    made.push_back(second);
    // Tools::run yields the content list itself, while call() wraps it in an object under
    // "content".
    EXPECT_EQ((*answer)[0]["text"], "Gespeichert: " + second.string());

    // A row the user removed is no longer found: the tool waits out its limit.
    Tools::setDownloadWatchLimitForTesting(1200ms);
    server.handle("/" + name("weg"), [](const test::HttpRequest&) { return file("weg", 200, 3s); });
    // Without the reset the wait below would be satisfied by the previous answer.
    answer.reset();
    spawn([&, url = server.url("/" + name("weg"))]() -> Task<void> {
        Json args = {{"url", url}};
        Json result = co_await Tools::run("download", args, s);
        answer = std::move(result);
    });
    ASSERT_TRUE(test::waitUntil([&] { return Downloads::shared().items->front().name == name("weg"); }));
    // Emptied only after the row has appeared, so the tool loses an item it was already watching.
    Downloads::shared().items.set({});
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ((*answer)[0]["text"], "Download läuft noch (siehe Downloads).");
    made.push_back(Downloads::userFolder() / name("langsam"));
    made.push_back(Downloads::userFolder() / name("weg"));
}

TEST_F(DownloadToolTest, OnlyWebAddresses) {
    // null stands for a missing argument: the loop then passes an empty object. The others are a
    // number, an empty text, foreign schemes and addresses without a scheme.
    for (Json url : {Json(nullptr), Json(5), Json(""), Json("ftp://127.0.0.1/datei"), Json("127.0.0.1/datei"),
                     Json("javascript:alert(1)"), Json("datei.bin")}) {
        Json args = Json::object();
        if (!url.is_null()) args["url"] = url;
        auto r = call("download", args, s);
        EXPECT_TRUE(failed(r)) << url.dump();
        EXPECT_EQ(text(r), "Keine gültige Adresse.") << url.dump();
    }
    EXPECT_EQ(server.requests().size(), 0u);
}

}  // namespace
}  // namespace kv
