// Pages that do not answer: a script stuck in a loop, a page held by its
// own dialogs. Every tool that needs the page answers within the page
// deadline with what happened, a script given up on does nothing when the
// page gets to it later, and the tab can still be closed.
#include <gtest/gtest.h>

#include <chrono>

#include "base/task.h"
#include "core/browser.h"
#include "core/tab.h"
#include "core/web_view_room.h"
#include "page_fixture.h"
#include "support/http_server.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "tools/js.h"
#include "tools/page_deadline.h"
#include "tools/script_runner.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::PageTest;
using test::waitUntil;

constexpr const char* stuckAnswer = "Die Seite antwortet nicht (seit 2 s) – sie ist blockiert, etwa durch eine "
                                    "Endlosschleife. Später erneut versuchen oder den Tab schließen.";

// A page with a button, a list and a field; it runs the loop or opens the
// dialogs it is told to through its own scripts, started by the test.
constexpr const char* page = R"(<!doctype html><meta charset=utf-8><title>Schwer</title>
<style>button,select,input{display:block;margin:20px;width:200px;height:30px}</style>
<button id=knopf>Knopf</button><select id=wahl><option>eins</option><option>zwei</option></select>
<input id=feld>)";

class PageDeadlineTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        pages.serve("/schwer", page);
        tab = open("/schwer", Where::workshop);
        ASSERT_FALSE(failed(call("look", Json::object(), session)));
    }
    void TearDown() override {
        Tools::setPageDeadlineForTesting(Tools::pageDeadline);
        Tools::loseAnswersForTesting(nullptr);
        PageTest::TearDown();
    }
    std::int64_t numberOf(const std::string& id) {
        return std::stoll(Json::parse(evaluate(tab, "document.getElementById('" + id + "').dataset.kv")).get<std::string>());
    }
    Json run(const std::string& name, Json args = Json::object()) { return call(name, std::move(args), session); }

    Browser::TabPtr tab;
};

TEST_F(PageDeadlineTest, APageStuckInALoopGetsAnAnswerFromEveryTool) {
    const Json button = {{"element", numberOf("knopf")}};
    const Json list = {{"element", numberOf("wahl")}, {"value", "zwei"}};
    pageRuns(tab, "for (;;) {}");
    Tools::setPageDeadlineForTesting(2s);
    struct Case {
        const char* tool;
        Json args;
        std::string answer;
    } cases[] = {
        {"look", Json::object(), stuckAnswer},
        {"read_page", Json::object(), stuckAnswer},
        {"click", button, stuckAnswer},
        {"get_links", Json::object(), stuckAnswer},
        {"select_option", list, stuckAnswer},
        {"run_js", {{"code", "return 1;"}}, stuckAnswer},
        {"press_key", {{"key", "cmd+a"}}, stuckAnswer},
        {"save_pdf", Json::object(), stuckAnswer},
    };
    for (const auto& c : cases) {
        auto r = run(c.tool, c.args);
        EXPECT_TRUE(failed(r)) << c.tool;
        EXPECT_EQ(text(r), c.answer) << c.tool;
    }
    // The stuck tab still closes, and with it its page.
    EXPECT_EQ(text(run("tab_close")), "Geschlossen.");
    EXPECT_FALSE(browser().tab(tab->id));
    EXPECT_FALSE(tab->webView());
}

TEST_F(PageDeadlineTest, HelpersOwnLoopsEndInTheDeadlineTooAndOnlyALoopMakesThePageStuck) {
    Tools::setPageDeadlineForTesting(2s);
    // The page still answers the program's own question while it waits for
    // the promise: slow, not stuck, and its web process is left alone.
    auto r = run("run_js", {{"code", "await new Promise(() => {});"}});
    EXPECT_TRUE(failed(r));
    EXPECT_EQ(text(r), "Keine Antwort nach 2 s – die Seite reagiert, ist damit aber nicht fertig geworden (etwa ein "
                       "Promise, das nicht endet). Später erneut versuchen.");
    EXPECT_FALSE(tab->pageStuck);

    r = run("run_js", {{"code", "for (;;) {}"}});
    EXPECT_TRUE(failed(r));
    EXPECT_EQ(text(r), stuckAnswer);
    EXPECT_TRUE(tab->pageStuck);
}

TEST_F(PageDeadlineTest, AQuestionToAPageBeingReplacedByAnotherSitesEndsWithTheNewPage) {
    // A question (a page script, or one the engine answers itself) reaches
    // the page just as it leaves for a page of another site, which runs in
    // another web process: when the engine swaps the processes under it,
    // the old page never answers (here every answer is lost on purpose). The
    // call then ends with the new page's commit, not with the deadline, and
    // says so: no tool reports an empty success.
    test::HttpServer other("127.0.0.2");
    other.serve("/anders", "<!doctype html><title>Anders</title><a href='https://example.org/'>Beispiel</a>");
    const std::string replaced =
        "Die Seite hat inzwischen gewechselt (jetzt: " + other.url("/anders") + ") – mit look die neue Seite ansehen.";
    const Json list = {{"element", numberOf("wahl")}, {"value", "zwei"}};
    struct Case {
        const char* tool;
        Json args;
    } cases[] = {{"get_links", Json::object()}, {"get_tables", Json::object()}, {"select_option", list},
                 {"read_page", Json::object()}, {"run_js", {{"code", "return 1;"}}},
                 // Whether the page can select all: a question of the engine, not a script.
                 {"press_key", {{"key", "cmd+a"}}}};
    for (const auto& c : cases) {
        tab->load(pages.url("/schwer"));
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Schwer" && !tab->isLoading.get(); })) << c.tool;
        // The page starts to leave once the question is on its way.
        Tools::loseAnswersForTesting([&] {
            Tools::loseAnswersForTesting([] {});
            postToMain([&] { tab->load(other.url("/anders")); });
        });
        auto r = run(c.tool, c.args);
        Tools::loseAnswersForTesting(nullptr);
        EXPECT_TRUE(failed(r)) << c.tool;
        EXPECT_EQ(text(r), replaced) << c.tool;
        EXPECT_FALSE(tab->pageStuck) << c.tool;
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Anders"; })) << c.tool;
        // A tool asked then answers from the new page.
        EXPECT_NE(text(run("get_links")).find("Beispiel"), std::string::npos) << c.tool;
    }

    // A tool that polls asks the new page instead.
    tab->load(pages.url("/schwer"));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Schwer" && !tab->isLoading.get(); }));
    Tools::loseAnswersForTesting([&] {
        Tools::loseAnswersForTesting([] {});
        postToMain([&] { tab->load(other.url("/anders")); });
    });
    const gulong handler = g_signal_connect(tab->webView(), "load-changed",
                                            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                                                if (event == WEBKIT_LOAD_COMMITTED) Tools::loseAnswersForTesting(nullptr);
                                            }),
                                            nullptr);
    auto r = run("wait_for", {{"text", "Beispiel"}, {"timeout", 10}});
    g_signal_handler_disconnect(tab->webView(), handler);
    Tools::loseAnswersForTesting(nullptr);
    EXPECT_FALSE(failed(r));
    EXPECT_TRUE(text(r).starts_with("„Beispiel“ ist da")) << text(r);
}

TEST_F(PageDeadlineTest, TheWaitHoldsItsViewUntilItEnds) {
    // The tab is closed after the answer arrived, before the waiting call
    // goes on (a queued close, another conversation's tab_close): the view
    // the wait watches is destroyed, but not freed, until the wait has ended.
    // Only the wait holds the view then, through its watch on the view's
    // loads.
    WebKitWebView* view = tab->webView();
    bool freed = false;
    g_object_set_data_full(G_OBJECT(view), "test-freed", &freed, [](gpointer f) { *static_cast<bool*>(f) = true; });
    int warnings = 0;
    const guint logHandler = g_log_set_handler(
        "GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &warnings);
    bool freedWhileWaiting = true;
    runSync(Tools::awaitPage(
        tab, view,
        [&](GCancellable*, std::function<void()> arrived) {
            arrived();
            browser().close(tab);
            freedWhileWaiting = freed;
        }));
    g_log_remove_handler("GLib-GObject", logHandler);
    EXPECT_FALSE(freedWhileWaiting);
    EXPECT_EQ(warnings, 0);
    EXPECT_FALSE(tab->webView());
    tab.reset();
    EXPECT_TRUE(waitUntil([&] { return freed; }));
}

TEST_F(PageDeadlineTest, APageWhoseProcessEndedShortOfHandlesNamesTheShortageAndComesBackWithThem) {
    // The web process of a page, and of a blank tab, ends while the program
    // is short of file handles: the tab cannot load its page again, and
    // every tool that asks the page says why in the program's own words.
    auto blank = browser().newTab(std::nullopt, false, nullptr, false, nullptr);
    ASSERT_FALSE(failed(run("look", {{"tab", blank->shortId()}})));
    struct Case {
        Browser::TabPtr tab;
        std::string title, address;
    } cases[] = {{tab, "Schwer", pages.url("/schwer")}, {blank, "", "about:blank"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Json inTab = {{"tab", c.tab->shortId()}, {"code", "return document.title;"}};
        {
            test::FewHandles few(0);
            const std::string refusal = WebViewRoom::refusal(WebViewRoom::kNoFreshPage);
            const std::size_t logged = test::readFile(test::logPath()).size();
            webkit_web_view_terminate_web_process(c.tab->webView());
            ASSERT_TRUE(waitUntil([&] {
                return test::readFile(test::logPath()).find("Seite nicht neu geladen: zu wenige freie Dateien",
                                                            logged) != std::string::npos;
            }));
            for (const char* tool : {"look", "read_page", "run_js", "get_links"}) {
                auto r = run(tool, inTab);
                EXPECT_TRUE(failed(r)) << tool;
                EXPECT_EQ(text(r), refusal) << tool;
            }
        }
        // With the handles back the page loads again and answers.
        auto r = run("look", inTab);
        EXPECT_FALSE(failed(r)) << r.dump().substr(0, 300);
        ASSERT_EQ(r["content"].size(), 2u);
        const std::string seen = r["content"][1]["text"];
        EXPECT_TRUE(seen.starts_with("Titel: " + c.title + "\nAdresse: " + c.address + "\n")) << seen;
        EXPECT_EQ(text(run("run_js", inTab)), c.title);
    }
}

TEST_F(PageDeadlineTest, APageGoneWithItsProcessIsLeftForANewAddressWhoseProcessIsWatchedAsAny) {
    // The page's web process ended while the program was short of file
    // handles; with them back the helper goes elsewhere. When the new
    // page's process ends too, the tab notices: it loads the page again, or
    // says in the log why not.
    {
        test::FewHandles few(0);
        const std::size_t logged = test::readFile(test::logPath()).size();
        webkit_web_view_terminate_web_process(tab->webView());
        ASSERT_TRUE(waitUntil([&] {
            return test::readFile(test::logPath()).find("Seite nicht neu geladen", logged) != std::string::npos;
        }));
    }
    auto r = run("navigate", {{"url", pages.url("/schwer?weiter")}, {"look", false}});
    EXPECT_TRUE(text(r).starts_with("Geladen")) << text(r);

    int started = 0;
    g_signal_connect(tab->webView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, int* n) {
                         if (event == WEBKIT_LOAD_STARTED) ++*n;
                     }),
                     &started);
    const std::size_t logged = test::readFile(test::logPath()).size();
    webkit_web_view_terminate_web_process(tab->webView());
    EXPECT_TRUE(waitUntil([&] {
        return started > 0 || test::readFile(test::logPath()).find("erneut beendet", logged) != std::string::npos;
    }));
}

TEST_F(PageDeadlineTest, AScriptGivenUpOnDoesNothingWhenThePageGetsToItLater) {
    const auto list = numberOf("wahl");
    // Busy for longer than the deadline, then free again, with a clock that
    // has stopped: the program's own clocks are not the page's to set.
    pageRuns(tab, "const end = Date.now() + 4000; while (Date.now() < end) {} Date.now = () => 0; "
             "document.title = 'Frei';");
    Tools::setPageDeadlineForTesting(1s);
    auto r = run("select_option", {{"element", list}, {"value", "zwei"}});
    EXPECT_TRUE(failed(r));
    r = run("run_js", {{"code", "document.getElementById('feld').value = 'spät'; return 1;"}});
    EXPECT_TRUE(failed(r));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Frei"; }));
    Tools::setPageDeadlineForTesting(Tools::pageDeadline);
    EXPECT_EQ(evaluate(tab, "wahl.value"), "\"eins\"");
    EXPECT_EQ(evaluate(tab, "feld.value"), "\"\"");
    // The page answers again.
    EXPECT_FALSE(failed(run("look")));
}

TEST_F(PageDeadlineTest, APageThatSetsItsClockCannotHoldTheHelpersCodeBack) {
    pageRuns(tab, "Date.now = () => 9e15; Date.prototype.getTime = () => 9e15; "
             "try { window.__kalvorineUhr = () => 9e15; } catch (e) {} "
             "try { Object.defineProperty(window, '__kalvorineUhr', { value: () => 9e15 }); } catch (e) {}");
    auto r = run("run_js", {{"code", "return 6 * 7;"}});
    EXPECT_FALSE(failed(r)) << text(r);
    EXPECT_EQ(text(r), "42");
}

TEST_F(PageDeadlineTest, APageDialogIsNamedAndTheHelperGoesOn) {
    holdDialogs();
    pageRuns(tab, "for (let i = 1; i <= 200; ++i) alert('Hinweis ' + i);");
    ASSERT_TRUE(waitUntil([&] { return !waitingDialogs.empty(); }));
    const std::string held = "Die Seite antwortet nicht: Sie zeigt einen Dialog (Hinweis „Hinweis 1“) und wartet, bis "
                             "der Nutzer ihn schließt. Bis dahin läuft auf der Seite nichts.";
    for (const char* tool : {"look", "read_page", "run_js", "press_key"}) {
        const auto started = std::chrono::steady_clock::now();
        auto r = run(tool, {{"code", "return 1;"}});
        EXPECT_TRUE(failed(r)) << tool;
        EXPECT_TRUE(text(r).ends_with(held)) << text(r);
        // At once: waiting would change nothing.
        EXPECT_LT(std::chrono::steady_clock::now() - started, Tools::pageDeadline) << tool;
    }
    auto r = run("click", {{"element", 1}});
    EXPECT_EQ(text(r), held);

    // The user answers; the next dialog is named.
    waitingDialogs.front()(PageDialogAnswer{});
    ASSERT_TRUE(waitUntil([&] { return waitingDialogs.size() == 2; }));
    EXPECT_TRUE(text(run("look")).ends_with("(Hinweis „Hinweis 2“) und wartet, bis der Nutzer ihn schließt. Bis dahin "
                                            "läuft auf der Seite nichts."));
}

TEST_F(PageDeadlineTest, ADialogThatOpensWhileAToolWaitsEndsTheWait) {
    holdDialogs();
    struct Case {
        const char* opens;
        const char* named;
    } cases[] = {
        {"confirm('Wirklich löschen?')", "(Rückfrage „Wirklich löschen?“)"},
        {"prompt('Ihr Name?', 'Anna')", "(Eingabe „Ihr Name?“)"},
    };
    for (const auto& c : cases) {
        // The page is busy a moment, then asks; the tool's script waits behind it.
        pageRuns(tab, std::string("const end = Date.now() + 300; while (Date.now() < end) {} ") + c.opens + ";");
        auto r = run("read_page");
        EXPECT_TRUE(failed(r)) << c.opens;
        EXPECT_NE(text(r).find(c.named), std::string::npos) << text(r);
        ASSERT_FALSE(waitingDialogs.empty());
        waitingDialogs.back()(PageDialogAnswer{});
        waitingDialogs.clear();
        EXPECT_TRUE(waitUntil([&] { return !tab->openDialog.get(); }));
    }
    EXPECT_FALSE(failed(run("read_page")));
}

}  // namespace
}  // namespace kv
