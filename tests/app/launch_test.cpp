/*
 * Checks the order in which AppDelegate runs the steps of starting and quitting. Recorder supplies
 * LaunchSteps callbacks that write their names into one list, and the tests compare that list. The
 * launch is a task that pauses at the ad block step; a test lets it go on by setting adblockDone
 * and then turns the main loop until the task has ended or failed. Documents that arrive during
 * the pause are queued. The Mode tests start this test program again, since the test flag is fixed
 * for the life of a process.
 */
#include "app/app_delegate.h"

#include <gtest/gtest.h>

#include "core/mode.h"

#include <glibmm/error.h>

#include <functional>
#include <stdexcept>

using namespace kv;

namespace {

// Records every call of the launch steps in order.
struct Recorder {
    std::vector<std::string> calls;
    bool window = false;
    Waiter<bool> adblockDone;

    // The callbacks keep a pointer to this Recorder, so it has to stay in place and outlive the
    // AppDelegate. The tests declare it first, which means it is destroyed last.
    LaunchSteps steps() {
        LaunchSteps s;
        auto rec = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
        s.startMCPServer = rec("mcp");
        s.buildMenu = rec("menu");
        // A coroutine lambda reads its captures through the lambda object, so that object has to
        // live until the coroutine has ended.
        s.prepareAdblock = [this]() -> Task<void> {
            calls.push_back("adblock");
            co_await adblockDone.wait();
            calls.push_back("adblock done");
        };
        s.restoreSession = rec("restore");
        s.openExternal = [this](const std::vector<std::string>& urls) {
            std::string line = "open";
            for (auto& u : urls) line += " " + u;
            calls.push_back(line);
        };
        s.showWindow = [this] {
            window = true;
            calls.push_back("window");
        };
        s.importPasswords = [this](const std::string& p) { calls.push_back("import " + p); };
        s.startScheduler = rec("scheduler");
        s.writeTestConfig = rec("testconfig");
        s.listenForTestSignals = rec("signals");
        s.windowExists = [this] { return window; };
        s.presentWindow = rec("present");
        s.saveSession = rec("session");
        s.flushStore = rec("flush");
        s.shutdownHub = rec("hub");
        s.endWebProcesses = rec("pages");
        s.failLaunch = [this](const std::string& reason) { calls.push_back("fail " + reason); };
        return s;
    }
};

}  // namespace

TEST(Launch, OrderWithDocumentsBeforeLaunch) {
    Recorder r;
    AppDelegate d(r.steps(), /*testMode=*/false);
    d.didFinishLaunching();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"mcp", "menu", "adblock"}));

    // Arrive while the rule list compiles: queued.
    d.open({"https://a.example/x.csv", "file:///tmp/logins.CSV", "https://b.example/"});
    // The scheme decides first: the web address ending in .csv is still a page, while the local
    // file counts as CSV whatever the case of its ending.
    EXPECT_EQ(d.pendingURLs().size(), 2u);
    EXPECT_EQ(d.pendingCSV().size(), 1u);
    // The reopen is asked for before the list is read, so this fails if the call is accepted and
    // presents a window during the pause.
    EXPECT_FALSE(d.shouldHandleReopen() && r.calls.back() == "present");

    r.adblockDone.set(true);
    iterateMainContextUntil([&] { return d.launchTaskDone(); });
    // Queued pages open after the restore and before the window. Passwords are imported once the
    // window is up, by path and not by file address, and the scheduler comes last.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"mcp", "menu", "adblock", "adblock done", "restore",
                                                 "open https://a.example/x.csv https://b.example/",
                                                 "window", "import /tmp/logins.CSV", "scheduler"}));
    EXPECT_TRUE(d.launched());
    EXPECT_TRUE(d.pendingURLs().empty());
    EXPECT_TRUE(d.pendingCSV().empty());
}

TEST(Launch, AfterLaunchDocumentsActAtOnceAndTestModeListens) {
    Recorder r;
    r.adblockDone.set(true);
    AppDelegate d(r.steps(), /*testMode=*/true);
    d.didFinishLaunching();
    iterateMainContextUntil([&] { return d.launchTaskDone(); });
    EXPECT_EQ(std::vector<std::string>(r.calls.end() - 3, r.calls.end()),
              (std::vector<std::string>{"scheduler", "testconfig", "signals"}));
    r.calls.clear();
    d.open({"file:///tmp/a%20b.csv", "https://c.example/"});
    // Nothing is queued any more: pages open first, then the import runs with %20 decoded to a
    // space, and the window is presented once at the end.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"open https://c.example/", "import /tmp/a b.csv", "present"}));
    r.calls.clear();
    EXPECT_TRUE(d.shouldHandleReopen());
    d.willTerminate();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"present", "session", "flush", "hub", "pages"}));
}

TEST(Launch, QuittingBeforeTheSessionIsRestoredKeepsTheSessionFile) {
    // The window has no tabs until the launch task restored them: a save then
    // would replace the user's tabs with an empty list.
    Recorder r;
    AppDelegate d(r.steps(), /*testMode=*/false);
    // adblockDone isn't set in this test, so the restore step hasn't run when the program quits.
    d.didFinishLaunching();
    r.calls.clear();
    d.willTerminate();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"flush", "hub", "pages"}));
}

TEST(Launch, AFailedStepEndsTheLaunchWithItsReason) {
    // GTK's own errors are Glib::Errors, no std::exception: both name their reason.
    struct Case {
        const char* step;
        std::function<void()> thrower;
        std::string reason;
    };
    const GQuark css = g_quark_from_static_string("gtk-css-provider-error-quark");
    // For a standard exception the reason is its text. For a Glib::Error the name of the error
    // domain and the code follow in parentheses, here with code 1.
    const std::vector<Case> cases{
        {"menu", [] { throw std::runtime_error("kein Menü"); }, "kein Menü"},
        {"window", [css] { throw Glib::Error(css, 1, "<data>:3:40: Expected ')'"); },
         "<data>:3:40: Expected ')' (gtk-css-provider-error-quark 1)"},
    };
    for (const auto& c : cases) {
        Recorder r;
        auto steps = r.steps();
        if (std::string(c.step) == "menu") steps.buildMenu = c.thrower;
        else steps.showWindow = c.thrower;
        AppDelegate d(std::move(steps), /*testMode=*/true);
        d.didFinishLaunching();
        r.adblockDone.set(true);
        // launchTaskDone() stays false after a failure, so waiting for it would not end.
        iterateMainContextUntil([&] { return !r.calls.empty() && r.calls.back().starts_with("fail"); });
        EXPECT_EQ(r.calls.back(), "fail " + c.reason) << c.step;
        // Nothing after the failed step runs.
        for (const auto& call : r.calls) EXPECT_NE(call, "scheduler") << c.step;
        EXPECT_FALSE(d.launchTaskDone());
    }
}

TEST(Launch, CsvDetection) {
    // Only the last part of a file address counts, and it needs the dot: a file called csv or a
    // folder called x.csv doesn't qualify.
    EXPECT_TRUE(AppDelegate::isCSVFile("file:///home/a/Passwörter.csv"));
    EXPECT_TRUE(AppDelegate::isCSVFile("file:///x/Y.CsV"));
    EXPECT_FALSE(AppDelegate::isCSVFile("https://example.com/export.csv"));
    EXPECT_FALSE(AppDelegate::isCSVFile("file:///x/csv"));
    EXPECT_FALSE(AppDelegate::isCSVFile("file:///x.csv/page.html"));
}

TEST(Mode, TestFlagNeedsExactlyOne) {
    // The flag is computed once per process; run a child per value.
    struct Case {
        const char* value;
        bool expected;
    };
    for (auto c : {Case{"1", true}, Case{"true", false}, Case{"01", false}, Case{"1 ", false}, Case{"", false}}) {
        // The single quotes keep the trailing blank of the fourth value and pass the fifth as set
        // but empty. The filter picks PrintFlag alone, so the child doesn't start children of its
        // own.
        std::string cmd = "KALVORINE_TEST='" + std::string(c.value) + "' " + std::string(KV_TEST_BINARY_DIR) +
                          "/test_app --gtest_filter=Mode.PrintFlag >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        // 3 can't be mixed up with the 1 of a failed test or the 127 of a shell that doesn't find
        // the program.
        EXPECT_EQ(WEXITSTATUS(status), c.expected ? 0 : 3) << c.value;
    }
}

TEST(Mode, PrintFlag) {
    // An empty value counts as set here and goes on to the exit below. Skipping it would end the
    // child with 0, which the parent reads as a true flag.
    if (!std::getenv("KALVORINE_TEST")) GTEST_SKIP();
    std::exit(Mode::test() ? 0 : 3);
}
