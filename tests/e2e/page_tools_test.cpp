// Looking at a page through the running program's endpoint, as the CLI does
// with the test configuration file.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "base/base64.h"
#include "base/text.h"
#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/raw_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::textOf;
using kv::test::readFile;
using kv::test::webProcessesOf;

// The id cut from tabs_list ties the three tools together: look and read_page must both name that
// tab, and read_page must list the same two element lines that look gave.
TEST(PageTools, LookAndReadPageOfTheSelectedTab) {
    kv::test::HttpServer web;
    web.serve("/seite", "<!doctype html><title>Testseite</title><style>body{margin:0;background:#fff}</style>"
                        "<h1>Willkommen</h1><a href='/weiter'>Weiter</a><input name=suche placeholder='Suchen'>");
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    k.send("open " + web.url("/seite"));
    // Declared outside the wait so that the last listing serves both the failure message and the
    // id taken from it below.
    std::string listed;
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        listed = textOf(k.callTool("tabs_list"), 0);
        return listed.find(" | Testseite | ") != std::string::npos;
    })) << listed;
    // The listing begins with the id of its first tab, shortened to six characters.
    const std::string tabId = listed.substr(0, 6);

    const Json look = k.callTool("look");
    ASSERT_FALSE(look.value("isError", false)) << look.dump();
    ASSERT_EQ(look["content"].size(), 2u);
    const Json& image = look["content"][0];
    EXPECT_EQ(image["type"], "image");
    EXPECT_EQ(image["mimeType"], "image/jpeg");
    // The decoder can fail, so its result is asserted before it is dereferenced.
    auto jpeg = base64Decode(image["data"].get<std::string>());
    ASSERT_TRUE(jpeg);
    // A loader fixed to JPEG refuses other formats, so the bytes themselves are held to the
    // claimed mimeType.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(jpeg->data()), jpeg->size(), nullptr));
    // Closing tells the loader that no more data follows; the picture is final only after that.
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_TRUE(picture);
    const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
    // The loader owns the picture and get_pixbuf adds no reference, so width and height are read
    // before this line and the picture is not touched after it.
    g_object_unref(loader);
    EXPECT_GT(width, 100);
    EXPECT_LE(width, 1280);

    const auto lines = splitKeepingEmpty(textOf(look, 1), '\n');
    // Four lines of facts, one heading and two elements make 7. The assertion also keeps the
    // indexing below in bounds.
    ASSERT_EQ(lines.size(), 7u) << textOf(look, 1);
    EXPECT_EQ(lines[0], "Titel: Testseite");
    EXPECT_EQ(lines[1], "Adresse: " + web.url("/seite"));
    EXPECT_EQ(lines[2], "Tab: " + tabId + " · Scroll: 0 von 0 px");
    // The size in the text must be that of the decoded picture, because click takes its
    // coordinates in this picture's pixels.
    EXPECT_EQ(lines[3], "Bild: " + std::to_string(width) + "×" + std::to_string(height) +
                            " px (x/y für click beziehen sich auf dieses Bild).");
    EXPECT_EQ(lines[4], "## Elemente im Bild");
    // The page writes the link as a bare path; the listing gives it resolved against the page's
    // address.
    EXPECT_EQ(lines[5], "[1] a → " + web.url("/weiter") + " \"Weiter\"");
    // The input has no type attribute and is listed with the HTML default, text.
    EXPECT_EQ(lines[6], "[2] input type=text placeholder=\"Suchen\" name=suche");

    // The page's text, "Willkommen", a blank line and "Weiter", is 10 + 2 + 6 = 18 characters and
    // stays under the 100. The whole answer is longer than 100 and is still expected uncut, so the
    // limit does not cover the title, address and element lines.
    const Json read = k.callTool("read_page", {{"max_chars", 100}});
    ASSERT_FALSE(read.value("isError", false)) << read.dump();
    EXPECT_EQ(textOf(read, 0), "Titel: Testseite\nAdresse: " + web.url("/seite") + "\nTab: " + tabId +
                                   "\nScrollposition: 0 von 0 px\n\n## Elemente\n" + lines[5] + "\n" + lines[6] +
                                   "\n\n## Text\nWillkommen\n\nWeiter");
}

namespace {

// Gone, or ended and waiting only to be reaped.
bool ended(pid_t pid) {
    // An empty result counts as gone: the stat entry disappears once the process is reaped.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    // The process name stands in parentheses and may contain spaces or a ")" itself, so the last
    // one is searched for.
    const auto close = stat.rfind(')');
    // After the last ")" come a space and the state letter, hence close + 2: in "12 (a) b) Z 1"
    // that is the Z of a process that has ended but is not reaped. The size check guards against a
    // line cut short.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

}  // namespace

// One stuck page is closed while the program runs, the other is still open when it quits. The
// processes of both are collected on the way and must all be gone at the end.
TEST(PageTools, APageStuckInALoopAnswersClosesAndEndsWithTheProgram) {
    // Each page tells the server as it enters its endless loop.
    kv::test::HttpServer web;
    for (const std::string name : {"eins", "zwei"}) {
        // sendBeacon hands its request to the browser and returns, so the request still goes out
        // while the loop blocks the page's script.
        web.serve("/" + name, "<!doctype html><title>Schleife</title><script>setTimeout(() => { "
                              "navigator.sendBeacon('/haengt-" + name + "'); for (;;) {} }, 200);</script>");
        web.serve("/haengt-" + name, "");
    }
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    // Returns true once the beacon has arrived, so what follows meets a page that has reached its
    // loop and not one still loading.
    auto openStuck = [&](const std::string& name) {
        k.send("open " + web.url("/" + name));
        return KalvorineInstance::waitFor([&] { return web.count("/haengt-" + name) > 0; });
    };

    ASSERT_TRUE(openStuck("eins"));
    const Json look = k.callTool("look");
    EXPECT_TRUE(look.value("isError", false)) << look.dump();
    EXPECT_EQ(textOf(look, 0), "Die Seite antwortet nicht (seit 15 s) – sie ist blockiert, etwa durch eine "
                               "Endlosschleife. Später erneut versuchen oder den Tab schließen.");
    // Taken before the tab is closed, so that a process no longer listed under the program
    // afterwards is still checked at the end.
    const auto first = webProcessesOf(k.pid());
    EXPECT_EQ(textOf(k.callTool("tab_close"), 0), "Geschlossen.");

    // Another one stuck at the quit.
    ASSERT_TRUE(openStuck("zwei"));
    // Must be read while the program runs, since the search starts from its pid. A process that is
    // in both lists is merely checked twice.
    auto all = webProcessesOf(k.pid());
    all.insert(all.end(), first.begin(), first.end());
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(k.stop());
    // Their own watchdog would end them ten seconds after the program.
    for (pid_t pid : all)
        EXPECT_TRUE(KalvorineInstance::waitFor([&] { return ended(pid); }, std::chrono::seconds(5))) << pid;
}

namespace {

// The port of the program's endpoint, from the test configuration's URL.
int portOf(const std::string& url) {
    // The last colon is the one before the port, as long as the path has none. For "h:4711/t" the
    // colon is at 1 and the slash at 6, so 6 - 1 - 1 = 4 characters from position 2 give 4711.
    const auto colon = url.rfind(':');
    return std::stoi(url.substr(colon + 1, url.find('/', colon) - colon - 1));
}

}  // namespace

TEST(PageTools, UnderALowHandleLimitTabsStillOpenWhileConnectionsWithoutTheSecretAreHeld) {
    kv::test::HttpServer web;
    web.serve("/seite", "<!doctype html><title>Seite</title>");
    KalvorineInstance::Options options;
    // Soft and hard limit are both 64, so the program cannot raise its own soft limit any further.
    options.fileHandles = std::make_pair(64u, 64u);
    KalvorineInstance k(options);
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    const int port = portOf(k.endpointURL());

    // Connections that never show the secret, held open all along.
    std::vector<std::unique_ptr<kv::test::RawClient>> silent;
    // 200 connections are more than three times the 64 handles, so the program cannot hold them
    // all at once.
    for (int i = 0; i < 200; ++i) {
        silent.push_back(std::make_unique<kv::test::RawClient>(port));
        // Just the request line, without the blank line that ends the headers, so the request
        // stays incomplete.
        silent.back()->send("POST /mcp/t HTTP/1.1\r\n");
    }
    // Tabs until the program refuses one for want of handles, each one's
    // page reaching the server: about as many as the limit holds without
    // any connection (6, measured; on a loaded machine the spare view's
    // process may still be starting when the next tab asks).
    const std::string refused = "Tab nicht geöffnet: zu wenige freie Dateien";
    // The last tab whose page reached the server: a refusal at tab 7 leaves this at 6.
    int loaded = 0;
    for (int i = 1; i <= 20; ++i) {
        k.send("new");
        k.send("open " + web.url("/seite?" + std::to_string(i)));
        // The count ignores the query, so after tab i it must be at least i. A logged refusal or
        // the program's end also stops the wait; the two checks below tell the cases apart.
        ASSERT_TRUE(KalvorineInstance::waitFor([&] {
            return web.count("/seite") >= i || k.log().find(refused) != std::string::npos || !k.running();
        })) << i;
        ASSERT_TRUE(k.running()) << "tab " << i << "\n" << readFile(k.outputFile());
        if (web.count("/seite") < i) break;
        loaded = i;
        // A request with the secret still gets in.
        const Json list = k.callTool("tabs_list");
        EXPECT_FALSE(list.contains("isError")) << list.dump();
    }
    // Set below the measured 6 to leave room for a loaded machine.
    EXPECT_GE(loaded, 4);
    EXPECT_NE(k.log().find(refused), std::string::npos) << "20 tabs opened under a limit of 64";
    EXPECT_TRUE(k.stop());
}

TEST(PageTools, UnderALowHandleLimitANewTabOrAWakingOneIsRefusedAndTheProgramGoesOn) {
    kv::test::HttpServer web;
    web.serve("/seite", "<!doctype html><title>Seite</title>");
    web.serve("/schlaf", "<!doctype html><title>Schlaf</title>");
    KalvorineInstance::Options options;
    options.fileHandles = std::make_pair(64u, 64u);
    KalvorineInstance k(options);
    // A tab that sleeps from the start, beside the selected blank one.
    std::filesystem::create_directories(k.dataDir());
    // Written before the start, since the program takes its tabs from this file when it launches.
    // The second tab has an address but is not the selected one, so it stays asleep.
    kv::test::writeFile(k.dataDir() / "session.json",
                        Json{{"tabs",
                              {{{"id", "AAAAAAAA-0000-4000-8000-000000000001"}, {"title", ""}, {"pinned", false}},
                               {{"id", "BBBBBBBB-0000-4000-8000-000000000002"},
                                {"title", "Schlaf"},
                                {"pinned", false},
                                {"url", web.url("/schlaf")}}}},
                             {"selected", "AAAAAAAA-0000-4000-8000-000000000001"}}
                            .dump());
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    // The 64 in this text is the limit set in the options above; the two must change together.
    const std::string refusal =
        "Zu viele offene Dateien: Kalvorine darf höchstens 64 zugleich offen haben und öffnet oder weckt deshalb "
        "gerade keinen Tab. Erst andere Tabs schließen, dann erneut versuchen.";

    // Tabs one by one until one is refused; the endpoint answers each time.
    std::vector<std::string> opened;
    Json refused;
    // A default Json is null, so the loop runs until a refusal is stored or 20 tabs are open.
    for (int i = 1; i <= 20 && refused.is_null(); ++i) {
        const Json result = k.callTool("tab_open", {{"url", web.url("/seite?" + std::to_string(i))}});
        ASSERT_TRUE(k.running()) << "tab " << i << "\n" << readFile(k.outputFile());
        // A refused tab is reported inside an ordinary 200 answer, so any other status means the
        // endpoint itself failed.
        ASSERT_EQ(k.lastStatus(), 200u) << "the endpoint did not answer at tab " << i;
        // Cuts the six-character id out of the answer. The prefix length is counted in bytes, 15
        // for 14 characters because of the "ö", and substr counts in bytes too.
        if (result.value("isError", false)) refused = result;
        else opened.push_back(textOf(result, 0).substr(std::string("Geöffnet: Tab ").size(), 6));
    }
    ASSERT_FALSE(refused.is_null()) << "20 tabs opened under a limit of 64";
    EXPECT_EQ(textOf(refused, 0), refusal);
    EXPECT_GE(opened.size(), 4u);
    // The sleeping tab is not woken either, and a second try changes nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Tabs are addressed by the first six characters of their id; lower case matches the upper
        // case in the session file.
        const Json woken = k.callTool("tab_switch", {{"tab", "bbbbbb"}});
        EXPECT_EQ(textOf(woken, 0), refusal) << woken.dump();
        EXPECT_EQ(textOf(k.callTool("tab_open", {{"url", web.url("/seite?mehr")}}), 0), refusal);
    }
    // No request for the sleeping page shows that the refused switches did not begin to load it.
    EXPECT_EQ(web.count("/schlaf"), 0);
    EXPECT_TRUE(k.log().find("Tab nicht geöffnet: zu wenige freie Dateien") != std::string::npos) << k.log();

    // Once tabs are closed and their handles are back, both work again.
    for (const auto& id : opened) EXPECT_EQ(textOf(k.callTool("tab_close", {{"tab", id}}), 0), "Geschlossen.");
    // A new web view needs 12 handles free.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return kv::test::openFilesOf(k.pid()) <= 64 - 12; }))
        << kv::test::openFilesOf(k.pid());
    const Json woken = k.callTool("tab_switch", {{"tab", "bbbbbb"}});
    EXPECT_FALSE(woken.value("isError", false)) << woken.dump();
    // Exactly one request: the page is loaded now for the first time, by this switch.
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return web.count("/schlaf") == 1; }));
    const Json again = k.callTool("tab_open", {{"url", web.url("/seite?wieder")}});
    EXPECT_FALSE(again.value("isError", false)) << again.dump();
    EXPECT_TRUE(k.stop());
}

TEST(PageTools, ChildProcessesStartWithTheFileLimitTheProgramWasGiven) {
    kv::test::HttpServer web;
    web.serve("/seite", "<!doctype html><title>Seite</title>");
    KalvorineInstance::Options options;
    // Soft limit 1024, hard limit 4096. The two differ so that a child with the program's raised
    // limit can be told from one with the limit originally given.
    options.fileHandles = std::make_pair(1024u, 4096u);
    KalvorineInstance k(options);
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    EXPECT_EQ(kv::test::softFileLimitOf(k.pid()), "4096");  // raised for the program itself
    k.send("open " + web.url("/seite"));
    // The page's request shows that a web process is at work before the processes are listed.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return web.count("/seite") > 0; }));
    const auto processes = webProcessesOf(k.pid());
    ASSERT_FALSE(processes.empty());
    // Each is given the limit as soon as the program sees it running.
    for (pid_t pid : processes)
        EXPECT_TRUE(KalvorineInstance::waitFor([&] { return kv::test::softFileLimitOf(pid) == "1024"; }, std::chrono::seconds(10)))
            << pid << ": " << kv::test::softFileLimitOf(pid);
    EXPECT_TRUE(k.stop());
}
