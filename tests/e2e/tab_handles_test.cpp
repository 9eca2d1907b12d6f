// The file handles of the running program as tabs come and go under a low
// limit: what a closed tab held comes back, and only a new web process is
// refused for want of them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::textOf;
using kv::test::openFilesOf;
using kv::test::readFile;

namespace {

const std::string opened = "Geöffnet: Tab ";

// The program's handles without the files that the engine's memory watch
// keeps open under /proc and /sys once it has started, a while after the
// launch, whatever the tabs do.
std::size_t tabHandlesOf(int pid) {
    std::size_t n = 0;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code unread;
        const std::string target = std::filesystem::read_symlink(it->path(), unread).string();
        if (!target.starts_with("/proc/") && !target.starts_with("/sys/")) ++n;
    }
    return n;
}

}  // namespace

TEST(TabHandles, TabsOpenedAndClosedGiveTheirHandlesBack) {
    kv::test::HttpServer web;
    web.serve("/seite", "<!doctype html><title>Seite</title><p>Text");
    KalvorineInstance::Options options;
    options.fileHandles = std::make_pair(64u, 64u);
    KalvorineInstance k(options);
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());

    // Each tab is shown in the window while it is open, as a helper's tab is.
    auto openAndClose = [&](int i) {
        const Json result = k.callTool("tab_open", {{"url", web.url("/seite?" + std::to_string(i))}, {"look", false}});
        const std::string text = textOf(result);
        if (text.rfind(opened, 0) != 0) return "tab " + std::to_string(i) + ": " + text;
        const std::string closed = textOf(k.callTool("tab_close", {{"tab", text.substr(opened.size(), 6)}}));
        return closed == "Geschlossen." ? std::string() : "tab " + std::to_string(i) + ": " + closed;
    };
    // The first rounds start what stays: the spare view, the engine's caches.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(openAndClose(i), "");
    const std::size_t before = tabHandlesOf(k.pid());

    // Far more rounds than the limit leaves handles for tabs.
    for (int i = 3; i < 40; ++i) ASSERT_EQ(openAndClose(i), "") << openFilesOf(k.pid()) << " handles open";
    // Closed tabs' web processes end a little after the answer, and the
    // spare view's may be starting: the handles of one web process (4) come
    // and go.
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return tabHandlesOf(k.pid()) <= before + 4; }))
        << tabHandlesOf(k.pid()) << " handles open after 37 tabs, " << before << " before them";
    EXPECT_TRUE(k.running());
    EXPECT_TRUE(k.stop());
}


TEST(TabHandles, UnderALowHandleLimitAHeldPageIsNotLoadedAfreshAndTheProgramGoesOn) {
    // Each way of leaving a held page: the new address, or a step in its history.
    struct Way {
        const char* tool;
        Json arguments;  // beside the tab
    };
    const Way ways[] = {
        {"navigate", {{"url", "/weiter?frisch"}, {"look", false}}},
        {"history", {{"action", "reload"}, {"look", false}}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.tool);
        kv::test::HttpServer web;
        web.serve("/seite", "<!doctype html><title>Seite</title><p>Text");
        // The page reports that its loop is about to start, then never returns.
        web.serve("/haengt", "<!doctype html><title>Schleife</title>"
                             "<script>setTimeout(() => { navigator.sendBeacon('/drin'); for (;;) {} }, 100);</script>");
        web.serve("/drin", "");
        web.serve("/weiter", "<!doctype html><title>Weiter</title><p>Text");
        KalvorineInstance::Options options;
        options.fileHandles = std::make_pair(64u, 64u);
        KalvorineInstance k(options);
        ASSERT_TRUE(k.start()) << readFile(k.outputFile());
        auto refusal = [](rlim_t limit) {
            return "Zu viele offene Dateien: Kalvorine darf höchstens " + std::to_string(limit) +
                   " zugleich offen haben und lädt deshalb gerade keine Seite in einem neuen Prozess. Erst andere Tabs "
                   "schließen, dann erneut versuchen.";
        };

        // Tabs until one is refused; all but the last give their handles
        // back.
        std::vector<std::string> tabs;
        for (int i = 1; i <= 20; ++i) {
            const std::string text =
                textOf(k.callTool("tab_open", {{"url", web.url("/seite?" + std::to_string(i))}, {"look", false}}));
            if (text.rfind(opened, 0) != 0) break;
            tabs.push_back(text.substr(opened.size(), 6));
        }
        ASSERT_GE(tabs.size(), 3u);
        const std::size_t processes = kv::test::webProcessesOf(k.pid()).size();
        for (std::size_t i = 0; i + 1 < tabs.size(); ++i)
            EXPECT_EQ(textOf(k.callTool("tab_close", {{"tab", tabs[i]}})), "Geschlossen.");
        // Their processes gone, the handles they held are free for good.
        ASSERT_TRUE(KalvorineInstance::waitFor([&] {
            return kv::test::webProcessesOf(k.pid()).size() + tabs.size() - 1 <= processes;
        }));
        const std::string last = tabs.back();
        // A new web view needs 12 handles free beside the call's own connection.
        auto roomForACall = [&] { return openFilesOf(k.pid()) <= 64 - 12 - 1; };
        ASSERT_TRUE(KalvorineInstance::waitFor(roomForACall)) << openFilesOf(k.pid());
        k.callTool("navigate", {{"tab", last}, {"url", web.url("/haengt")}, {"look", false}});
        ASSERT_TRUE(KalvorineInstance::waitFor([&] { return web.count("/drin") == 1; }));

        Json arguments = way.arguments;
        arguments["tab"] = last;
        if (arguments.contains("url")) arguments["url"] = web.url(arguments["url"].get<std::string>());
        // The program's own limit lowered to a few handles above what it
        // holds: the call's connection takes one of them.
        const rlimit given{64, 64};
        const rlimit few{rlim_t(openFilesOf(k.pid()) + 4), 64};
        ASSERT_EQ(prlimit(k.pid(), RLIMIT_NOFILE, &few, nullptr), 0);
        const Json refused = k.callTool(way.tool, arguments);
        ASSERT_TRUE(k.running()) << readFile(k.outputFile());
        EXPECT_EQ(textOf(refused), refusal(few.rlim_cur)) << refused.dump();
        EXPECT_TRUE(refused.value("isError", false));
        EXPECT_TRUE(k.log().find("Seite nicht in neuem Prozess geladen: zu wenige freie Dateien") != std::string::npos)
            << k.log();

        // With the handles back, the page is left for the new one.
        ASSERT_EQ(prlimit(k.pid(), RLIMIT_NOFILE, &given, nullptr), 0);
        ASSERT_TRUE(KalvorineInstance::waitFor(roomForACall)) << openFilesOf(k.pid());
        const Json left = k.callTool("navigate", {{"tab", last}, {"url", web.url("/weiter")}, {"look", false}});
        EXPECT_EQ(textOf(left).rfind("Geladen", 0), 0u) << left.dump();
        EXPECT_EQ(web.count("/weiter"), 1);
        EXPECT_TRUE(k.stop());
    }
}
