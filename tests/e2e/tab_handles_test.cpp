// The file handles of the running program as tabs come and go under a low
// limit: what a closed tab held comes back, and only a new web process is
// refused for want of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::openFilesOf;
using kv::test::readFile;

namespace {

std::string textOf(const Json& result) {
    if (!result.contains("content") || result["content"].empty()) return result.dump();
    return result["content"][0].value("text", "");
}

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
