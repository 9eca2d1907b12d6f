// The user's close of a tab whose page asks before it is left, and every
// other way the user leaves such a page.
#include "core/browser.h"
#include "core/store.h"
#include "support/key_events.h"
#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

// Asks before it is left once the user has clicked into it.
const std::string askingPage =
    "<title>Fragt</title><body style='margin:0;height:300px' onclick='clicked = true'>"
    "<script>var clicked = false; addEventListener('beforeunload', e => { if (clicked) { e.preventDefault(); "
    "e.returnValue = 'Wirklich?'; } });</script>";

class CloseQuestionTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        BrowserTab::dialogPresenter() = [this](const PageDialog& d, std::function<void(PageDialogAnswer)> answer) {
            shown.push_back(d);
            if (whileShown) whileShown(d);
            answer(next);
            if (afterAnswer) afterAnswer(d);
        };
    }
    bool listed(const Browser::TabPtr& tab) { return browser->tab(tab->id) != nullptr; }
    // A tab with the page, shown and clicked into as a user would.
    Browser::TabPtr openClicked(const std::string& path, const std::string& page) {
        server.serve(path, page);
        auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
        EXPECT_TRUE(loadAndWait(*tab, server.url(path)));
        hostOffscreen(tab->webView());
        click(tab->webView(), 20, 20);
        EXPECT_TRUE(waitUntil([&] { return eval(tab->webView(), "clicked") == "true"; }));
        return tab;
    }

    std::vector<PageDialog> shown;
    PageDialogAnswer next;
    std::function<void(const PageDialog&)> whileShown;  // runs while a question is open
    std::function<void(const PageDialog&)> afterAnswer;  // runs once it is answered
};

TEST_F(CloseQuestionTest, APageAsksOncePerCloseAndTheUserDecides) {
    auto tab = openClicked("/fragt", askingPage);
    next = {false, ""};  // "Bleiben"
    browser->closeAsking(tab);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0].kind, PageDialog::Kind::leave);
    EXPECT_EQ(shown[0].title, "127.0.0.1");
    EXPECT_EQ(shown[0].message, BrowserTab::leaveQuestion);  // never the page's own words
    EXPECT_TRUE(listed(tab));
    EXPECT_FALSE(tab->openDialog.get());
    // The page goes on, and leaving it for another address is not held up.
    EXPECT_EQ(eval(tab->webView(), "document.title"), "\"Fragt\"");

    // Another close asks again; agreeing closes the tab.
    next = {true, ""};
    browser->closeAsking(tab);
    ASSERT_TRUE(waitUntil([&] { return !listed(tab); }));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].leaving, Leaving::close);
}

TEST_F(CloseQuestionTest, BleibenKeepsTheTabAlsoWhenTheEngineClosesThePageAfterTheAnswer) {
    // The engine waits only a moment for the page to take the answer, then
    // closes the page by itself; on a busy machine that comes first. The
    // close is sent here by hand, right after the answer.
    auto tab = openClicked("/fragt", askingPage);
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref(tab->webView()));
    afterAnswer = [](const PageDialog& d) { g_signal_emit_by_name(d.view, "close"); };
    next = {false, ""};  // "Bleiben"
    browser->closeAsking(tab);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    // Once the page has answered everything sent before, the tab is still there.
    EXPECT_EQ(eval(view, "document.title"), "\"Fragt\"");
    EXPECT_TRUE(listed(tab));
    g_object_unref(view);

    // "Verlassen" on a reload: the engine's close after it does not close the tab.
    next = {true, ""};
    const int loads = server.count("/fragt");
    tab->leaveAsking(Leaving::reload);
    ASSERT_TRUE(waitUntil([&] { return server.count("/fragt") > loads && !tab->isLoading.get(); }));
    EXPECT_EQ(eval(tab->webView(), "clicked"), "false");  // the page is new
    EXPECT_TRUE(listed(tab));
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(CloseQuestionTest, APageAsksAtMostOncePerClose) {
    // The engine's question is handed to the tab a second time while the
    // first one is open, as a page with another handler or the engine's own
    // second try could; the user sees one question.
    auto tab = openClicked("/fragt", askingPage);
    struct Captured {
        WebKitScriptDialog* question = nullptr;
        bool taken = false;
    } captured;
    const guint signal = g_signal_lookup("script-dialog", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
            auto* c = static_cast<Captured*>(data);
            if (!std::exchange(c->taken, true))
                c->question = webkit_script_dialog_ref(static_cast<WebKitScriptDialog*>(g_value_get_boxed(&values[1])));
            return TRUE;
        },
        &captured, nullptr);
    // Gone with the test's end, however it ends: the hook writes into this frame.
    struct HookEnd {
        guint signal;
        gulong hook;
        Captured& captured;
        ~HookEnd() {
            g_signal_remove_emission_hook(signal, hook);
            if (captured.question) webkit_script_dialog_unref(captured.question);
        }
    } hookEnd{signal, hook, captured};
    whileShown = [&](const PageDialog& d) {
        // Held no longer than the engine's own emission: the page gets its answer once it ends.
        if (auto* question = std::exchange(captured.question, nullptr)) {
            gboolean handled = FALSE;
            g_signal_emit_by_name(d.view, "script-dialog", question, &handled);
            webkit_script_dialog_unref(question);
        }
    };
    next = {false, ""};  // "Bleiben"
    browser->closeAsking(tab);
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(eval(tab->webView(), "document.title"), "\"Fragt\"");
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(listed(tab));
}

// Each way the user leaves a page, from the page that asks.
TEST_F(CloseQuestionTest, EveryWayTheUserLeavesAPageAsksOnceAndBleibenKeepsIt) {
    server.serve("/fragt", askingPage);
    server.serve("/vorher", "<title>Vorher</title>");
    server.serve("/ziel", "<title>Ziel</title>");
    const Leaving ways[] = {Leaving::reload, Leaving::reloadBypassingCache, Leaving::address, Leaving::back,
                            Leaving::forward};
    for (const Leaving how : ways) {
        SCOPED_TRACE(int(how));
        shown.clear();
        auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
        if (how == Leaving::back) {
            ASSERT_TRUE(loadAndWait(*tab, server.url("/vorher")));
        }
        ASSERT_TRUE(loadAndWait(*tab, server.url("/fragt")));
        if (how == Leaving::forward) {
            ASSERT_TRUE(loadAndWait(*tab, server.url("/ziel")));
            tab->goBack();
            ASSERT_TRUE(waitUntil([&] { return tab->url.get() == server.url("/fragt") && !tab->isLoading.get(); }));
        }
        const std::string target = how == Leaving::back      ? server.url("/vorher")
                                   : how == Leaving::address || how == Leaving::forward ? server.url("/ziel")
                                                                                        : server.url("/fragt");
        hostOffscreen(tab->webView());
        click(tab->webView(), 20, 20);
        ASSERT_TRUE(waitUntil([&] { return eval(tab->webView(), "clicked") == "true"; }));
        // The address goes through the window model, as the address field's does.
        auto leave = [&] {
            if (how == Leaving::address) browser->open(target, /*inNewTab=*/false);
            else tab->leaveAsking(how);
        };
        const int pageLoads = server.count("/fragt"), targetLoads = server.count(target.substr(target.rfind('/')));

        next = {false, ""};  // "Bleiben": the page, its state and its address stay
        leave();
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
        EXPECT_EQ(shown[0].kind, PageDialog::Kind::leave);
        EXPECT_EQ(shown[0].leaving, how);
        EXPECT_EQ(shown[0].message, BrowserTab::leaveQuestion);
        EXPECT_EQ(eval(tab->webView(), "clicked"), "true");
        EXPECT_EQ(tab->url.get(), server.url("/fragt"));
        EXPECT_EQ(server.count("/fragt"), pageLoads);
        EXPECT_EQ(server.count(target.substr(target.rfind('/'))), targetLoads);

        next = {true, ""};  // "Verlassen": the action goes on, after one more question
        leave();
        if (how == Leaving::reload || how == Leaving::reloadBypassingCache) {
            ASSERT_TRUE(waitUntil(
                [&] { return server.count("/fragt") > pageLoads && eval(tab->webView(), "clicked") == "false"; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return tab->url.get() == target && !tab->isLoading.get(); }));
        }
        EXPECT_EQ(shown.size(), 2u);

        // Nothing is left waiting: the new page, which asks nothing, closes at once.
        browser->closeAsking(tab);
        EXPECT_TRUE(waitUntil([&] { return !listed(tab); }));
        EXPECT_EQ(shown.size(), 2u);
    }
}

TEST_F(CloseQuestionTest, APageSlowToAnswerStillAsksOrClosesOnceItAnswered) {
    // The page's handler takes longer than the engine waits for a page by
    // itself, as any page does on a busy machine.
    const std::string slowPage =
        "<title>Langsam</title><body style='margin:0;height:300px' onclick='clicked = true'>"
        "<script>var clicked = false; addEventListener('beforeunload', e => { const end = Date.now() + 300; "
        "while (Date.now() < end) {} if (clicked) { e.preventDefault(); e.returnValue = ''; } });</script>";
    auto tab = openClicked("/langsam", slowPage);
    next = {false, ""};  // "Bleiben"
    browser->closeAsking(tab);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1 || !listed(tab); }));
    ASSERT_EQ(shown.size(), 1u);
    // A script sent now is answered after everything the page answered before.
    EXPECT_EQ(eval(tab->webView(), "document.title"), "\"Langsam\"");
    EXPECT_TRUE(listed(tab));

    // The same page with nothing typed asks nothing and closes once it answered.
    eval(tab->webView(), "clicked = false");
    browser->closeAsking(tab);
    EXPECT_TRUE(listed(tab));
    ASSERT_TRUE(waitUntil([&] { return !listed(tab); }));
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(CloseQuestionTest, APageCannotHoldItsTab) {
    // A page in a loop cannot answer: its tab closes all the same.
    auto looping = openClicked("/schleife", askingPage);
    server.serve("/haengt", "");
    eval(looping->webView(), "setTimeout(() => { navigator.sendBeacon('/haengt'); for (;;) {} }, 0); true");
    ASSERT_TRUE(waitUntil([&] { return server.count("/haengt") > 0; }));  // the loop runs
    browser->closeAsking(looping);
    EXPECT_TRUE(listed(looping));
    ASSERT_TRUE(waitUntil([&] { return !listed(looping); }, std::chrono::seconds(BrowserTab::closeAnswerSeconds + 10)));
    EXPECT_TRUE(shown.empty());

    // Leaving the page for another address is never held up by it.
    auto tab = openClicked("/fragt", askingPage);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/andere")));
    EXPECT_TRUE(shown.empty());

    // A page that does not ask closes without a question, a sleeping tab at once.
    browser->closeAsking(tab);
    EXPECT_TRUE(waitUntil([&] { return !listed(tab); }));
    auto sleeping = browser->newTab(server.url("/andere"), false, nullptr, false, nullptr);
    sleeping->sleep();
    browser->closeAsking(sleeping);
    EXPECT_FALSE(listed(sleeping));
    EXPECT_TRUE(shown.empty());
}

}  // namespace

namespace {

// The asking page with a link below the place the user clicks into.
const std::string linkPage = askingPage +
                             "<a href='/ziel' style='position:absolute;left:0;top:150px;width:300px;height:60px;"
                             "display:block'>Weiter</a>";

TEST_F(CloseQuestionTest, ALinkTheUserClicksAsksAndOneOfAHelperOrOfTheProgramDoesNot) {
    server.serve("/ziel", "<title>Ziel</title>");
    auto tab = openClicked("/link", linkPage);
    next = {false, ""};  // "Bleiben"
    click(tab->webView(), 100, 170);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0].kind, PageDialog::Kind::leave);
    EXPECT_EQ(shown[0].leaving, Leaving::link);
    EXPECT_EQ(shown[0].title, "127.0.0.1");
    EXPECT_EQ(eval(tab->webView(), "clicked"), "true");
    EXPECT_EQ(tab->url.get(), server.url("/link"));
    EXPECT_EQ(server.count("/ziel"), 0);

    next = {true, ""};  // "Verlassen"
    click(tab->webView(), 100, 170);
    ASSERT_TRUE(waitUntil([&] { return tab->url.get() == server.url("/ziel") && !tab->isLoading.get(); }));
    EXPECT_EQ(shown.size(), 2u);

    // A helper's click in the tab it works in goes on at once: nobody would answer.
    auto helpers = openClicked("/link", linkPage);
    helpers->agentSessionID.set(Uuid::random());
    click(helpers->webView(), 100, 170);
    EXPECT_TRUE(waitUntil([&] { return helpers->url.get() == server.url("/ziel") && !helpers->isLoading.get(); }));

    // So do the program's own loads, which the helpers' tools use.
    auto reloaded = openClicked("/fragt", askingPage);
    const int loads = server.count("/fragt");
    reloaded->reload();
    EXPECT_TRUE(waitUntil(
        [&] { return server.count("/fragt") > loads && eval(reloaded->webView(), "clicked") == "false"; }));
    EXPECT_EQ(shown.size(), 2u);
}

// A note: the user types into it (the engine's own typing, as from the
// keyboard); a page script may write into it too.
const std::string notePage =
    "<title>Notiz</title><body style='margin:0'><textarea id=t style='width:300px;height:100px'></textarea>";

class LosingInputTest : public CloseQuestionTest {
protected:
    void SetUp() override {
        CloseQuestionTest::SetUp();
        server.serve("/notiz", notePage);
        server.serve("/fragt", askingPage);
        server.serve("/andere", "<title>Andere</title>");
    }
    // A background tab with the page, shown in a window of its own.
    Browser::TabPtr background(const std::string& path) {
        auto tab = browser->newTab(server.url(path), false, nullptr, false, nullptr);
        EXPECT_TRUE(waitForLoad(tab->webView()));
        hostOffscreen(tab->webView());
        return tab;
    }
    void typeInto(const Browser::TabPtr& tab, const std::string& text) {
        click(tab->webView(), 20, 20);
        EXPECT_TRUE(waitUntil([&] { return eval(tab->webView(), "document.activeElement === t") == "true"; }));
        webkit_web_view_execute_editing_command_with_argument(tab->webView(), "InsertText",
                                                              text.c_str());
        EXPECT_TRUE(waitUntil([&] { return eval(tab->webView(), "t.value") == "\"" + text + "\""; }));
    }
    void clickInto(const Browser::TabPtr& tab) {
        click(tab->webView(), 20, 20);
        EXPECT_TRUE(waitUntil([&] { return eval(tab->webView(), "clicked") == "true"; }));
    }
    std::optional<bool> wouldLose(const Browser::TabPtr& tab) {
        std::optional<bool> loses;
        tab->wouldLoseInput([&](bool l) { loses = l; });
        EXPECT_TRUE(waitUntil([&] { return loses.has_value(); }));
        return loses;
    }
};

TEST_F(LosingInputTest, TextTheUserTypedOrAPageThatAsksWouldBeLostAndNothingIsShown) {
    auto typed = background("/notiz");
    typeInto(typed, "Entwurf");
    auto scripted = background("/notiz");
    eval(scripted->webView(), "t.value = 'vom Skript'; t.dispatchEvent(new Event('input', {bubbles: true}))");
    auto asking = background("/fragt");
    clickInto(asking);
    auto plain = background("/andere");
    auto sleeping = background("/notiz");
    typeInto(sleeping, "weg");
    sleeping->sleep();

    EXPECT_EQ(wouldLose(typed), true);
    EXPECT_EQ(wouldLose(scripted), false);
    EXPECT_EQ(wouldLose(asking), true);
    EXPECT_EQ(wouldLose(plain), false);
    EXPECT_EQ(wouldLose(sleeping), false);
    std::optional<int> count;
    browser->countTabsLosingInput([&](int n) { count = n; });
    ASSERT_TRUE(waitUntil([&] { return count.has_value(); }));
    EXPECT_EQ(count, 2);
    // Asked without a word to the user; the page stays as it was, also past
    // the engine's own close after a page's answer.
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(eval(asking->webView(), "clicked"), "true");
    EXPECT_TRUE(listed(asking));

    // Deleting what was typed leaves nothing to lose.
    eval(typed->webView(), "t.select()");
    webkit_web_view_execute_editing_command(typed->webView(), WEBKIT_EDITING_COMMAND_CUT);
    ASSERT_TRUE(waitUntil([&] { return eval(typed->webView(), "t.value") == "\"\""; }));
    EXPECT_EQ(wouldLose(typed), false);

    // The user's close of the asking page still asks.
    browser->closeAsking(asking);
    EXPECT_TRUE(waitUntil([&] { return shown.size() == 1; }));
}

// A page held by its own dialog answers no question until the dialog is
// answered, and the text typed into it before is at stake all the same.
TEST_F(LosingInputTest, APageHeldByItsDialogCountsAsLosingAndTheTimerLeavesItAwake) {
    server.serve("/alarm", "<title>Alarm</title><textarea id=t></textarea>"
                           "<script>onload = () => setTimeout(() => alert('Sitzung läuft bald ab'))</script>");
    // The alert waits for the user, as in a tab that is not shown.
    std::function<void(PageDialogAnswer)> alertAnswer;
    BrowserTab::dialogPresenter() = [this, &alertAnswer](const PageDialog& d,
                                                         std::function<void(PageDialogAnswer)> answer) {
        if (d.kind != PageDialog::Kind::leave) {
            alertAnswer = std::move(answer);
            return;
        }
        shown.push_back(d);
        answer(next);
    };
    auto tab = background("/alarm");
    ASSERT_TRUE(waitUntil([&] { return tab->openDialog.get().has_value(); }));
    EXPECT_EQ(wouldLose(tab), true);

    tab->lastActive.set(Date::now().plusSeconds(-24 * 3600));
    browser->sleepIdleTabs();
    EXPECT_EQ(browser->pendingSleepChecks(), 0);
    EXPECT_NE(tab->webView(), nullptr);

    next = {false, ""};  // "Bleiben"
    tab->sleepAsking();
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0].leaving, Leaving::sleep);
    EXPECT_NE(tab->webView(), nullptr);
    alertAnswer({});
}

TEST_F(LosingInputTest, SchlafenLegenAsksForTypedTextAndForAPageThatAsks) {
    const std::pair<std::string, bool> pages[] = {{"/notiz", true}, {"/fragt", false}};
    for (const auto& [path, typing] : pages) {
        SCOPED_TRACE(path);
        shown.clear();
        auto tab = background(path);
        if (typing) typeInto(tab, "Entwurf");
        else clickInto(tab);

        next = {false, ""};  // "Bleiben" keeps it awake
        tab->sleepAsking();
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
        EXPECT_EQ(shown[0].kind, PageDialog::Kind::leave);
        EXPECT_EQ(shown[0].leaving, Leaving::sleep);
        EXPECT_EQ(shown[0].message, BrowserTab::leaveQuestion);
        ASSERT_NE(tab->webView(), nullptr);
        EXPECT_EQ(eval(tab->webView(), typing ? "t.value" : "clicked"), typing ? "\"Entwurf\"" : "true");

        next = {true, ""};  // "Schlafen legen"
        tab->sleepAsking();
        EXPECT_TRUE(waitUntil([&] { return tab->webView() == nullptr; }));
        EXPECT_EQ(shown.size(), 2u);
    }

    // A page with nothing to lose sleeps without a question.
    shown.clear();
    auto plain = background("/andere");
    plain->sleepAsking();
    EXPECT_TRUE(waitUntil([&] { return plain->webView() == nullptr; }));
    EXPECT_TRUE(shown.empty());
}

}  // namespace
