/*
 * Drives the browser's tab list through closing, cycling, moving and opening, then reads the
 * outcome back from the tab list, the selected id and the saved session file. Most cases work on
 * blank tabs, so they need no server and no waiting. Where a page is loaded, or searched through
 * WebKit's find controller, results arrive through the main loop, and the test must wait before it
 * compares. The last case covers the sheet names and the save prompt's change notification.
 */
#include "core/browser.h"

#include "core/files.h"
#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

class BrowserTest : public WebTest {
protected:
    // Blank tabs: the operations on them need no page.
    std::vector<Browser::TabPtr> blanks(int n) {
        // The tabs come back in creation order and open in the background, so a test must call
        // select itself before it relies on a selection.
        std::vector<Browser::TabPtr> out;
        for (int i = 0; i < n; ++i) out.push_back(browser->newTab(std::nullopt, false, nullptr, false, nullptr));
        return out;
    }
    // Gives -1 both when nothing is selected and when the selected id belongs to no tab in the
    // list.
    int selectedIndex() {
        const auto& list = browser->tabs.get();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->id == browser->selectedID.get()) return int(i);
        return -1;
    }
    // Parses the file on disk rather than the model, so a check on it also proves that the change
    // was saved.
    Json session() { return Json::parse(readFile(dir_.path() / Browser::sessionFile)); }
};

TEST_F(BrowserTest, ClosingKeepsATabSelected) {
    auto t = blanks(3);
    browser->select(t[2]);
    browser->close(t[2]);  // the last: the new last one
    EXPECT_EQ(browser->selectedID.get(), t[1]->id);
    // The new tab lands behind t[1], which makes t[1] the middle of three: t[0], t[1], more[0].
    auto more = blanks(1);
    browser->close(t[1]);  // selected middle: the one that followed
    EXPECT_EQ(browser->selectedID.get(), more[0]->id);
    browser->close(t[0]);  // background: selection stays
    EXPECT_EQ(browser->selectedID.get(), more[0]->id);
    browser->close(t[0]);  // not in the list any more: nothing
    ASSERT_EQ(browser->tabs->size(), 1u);

    browser->closeSelected();  // the only tab: one new blank tab
    ASSERT_EQ(browser->tabs->size(), 1u);
    auto blank = browser->tabs.get()[0];
    EXPECT_NE(blank, more[0]);
    EXPECT_EQ(browser->selectedID.get(), blank->id);
    EXPECT_EQ(blank->webView(), nullptr);
    auto s = session();
    ASSERT_EQ(s["tabs"].size(), 1u);
    // A blank tab is saved as an entry without a url key, not with an empty one.
    EXPECT_FALSE(s["tabs"][0].contains("url"));
}

TEST_F(BrowserTest, CyclingAndPositions) {
    browser->selectIndex(3);  // no tabs: nothing
    EXPECT_FALSE(browser->selectedID.get());
    browser->cycle(1);
    auto t = blanks(3);
    browser->select(t[2]);
    // From index 2 of three tabs, one step forward wraps to 0, and the step back wraps to 2 again.
    browser->cycle(1);
    EXPECT_EQ(selectedIndex(), 0);
    browser->cycle(-1);
    EXPECT_EQ(selectedIndex(), 2);

    struct Case {
        int tabs;
        std::int64_t position;
        int index;
    };
    // Positions count from 1, and values outside the list are clamped: 0 and -4 give index 0, 5 of
    // 3 gives 2. Position 9 means the last tab, so with 12 tabs it gives 11 and not 8. The loop
    // below only adds tabs, so rows must stay ordered by rising tab count.
    const Case cases[] = {{3, 1, 0}, {3, 2, 1}, {3, 5, 2}, {3, 9, 2}, {3, 0, 0}, {3, -4, 0}, {12, 8, 7}, {12, 9, 11}, {12, 40, 11}};
    for (const auto& c : cases) {
        while (int(browser->tabs->size()) < c.tabs) blanks(1);
        browser->selectIndex(c.position);
        EXPECT_EQ(selectedIndex(), c.index) << c.tabs << " tabs, position " << c.position;
    }
}

TEST_F(BrowserTest, MovingTabs) {
    auto t = blanks(3);
    auto order = [&] {
        std::vector<Browser::TabPtr> out(browser->tabs->begin(), browser->tabs->end());
        return out;
    };
    // Creating the tabs may already have written the file; with it removed, its absence after the
    // two moves shows that neither saved.
    std::filesystem::remove(dir_.path() / Browser::sessionFile);
    browser->move(t[1]->id, t[1]->id);
    browser->move(Uuid::random(), t[0]->id);
    EXPECT_EQ(order(), t);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / Browser::sessionFile));  // nothing changed, nothing written

    // The moved tab takes the place in front of the target: t0 t1 t2 becomes t2 t0 t1.
    browser->move(t[2]->id, t[0]->id);
    EXPECT_EQ(order(), (std::vector<Browser::TabPtr>{t[2], t[0], t[1]}));
    browser->move(t[2]->id, Uuid::random());  // unknown target: to the end
    EXPECT_EQ(order(), (std::vector<Browser::TabPtr>{t[0], t[1], t[2]}));
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / Browser::sessionFile));
}

TEST_F(BrowserTest, NewTabPlacementAndOpening) {
    server.serve("/x", "<title>X</title>");
    auto t = blanks(2);
    auto behind = browser->newTab(server.url("/x"), false, t[0], false, nullptr);
    EXPECT_EQ(browser->tabs.get()[1], behind);
    ASSERT_NE(behind->webView(), nullptr);  // starts loading at once
    // This tab never joined the browser's list, so as an opener it gives no position and the new
    // tab goes to the end.
    auto gone = BrowserTab::create();
    auto atEnd = browser->newTab(std::nullopt, false, gone, false, nullptr);
    EXPECT_EQ(browser->tabs->back(), atEnd);

    // A copy of the list, so the comparison shows that blank input neither added nor replaced a
    // tab.
    auto before = browser->tabs.get();
    browser->open(" \n\t ", false);
    browser->open("", true);
    EXPECT_EQ(browser->tabs.get(), before);

    // Opening in a private selected tab loads there; a new tab is always a
    // normal tab at the end.
    auto priv = browser->newTab(std::nullopt, true, t[0], true, nullptr);
    browser->open(server.url("/x"), false);
    EXPECT_EQ(priv->url.get(), server.url("/x"));
    ASSERT_NE(priv->webView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return priv->title.get() == "X"; }));
    EXPECT_TRUE(priv->isPrivate);
    browser->open(server.url("/x"), true);
    auto last = browser->tabs->back();
    EXPECT_FALSE(last->isPrivate);
    EXPECT_EQ(browser->selectedID.get(), last->id);

    // Selecting a blank tab makes no web view.
    browser->select(t[1]);
    EXPECT_EQ(t[1]->webView(), nullptr);
    EXPECT_EQ(browser->tabByShortId(last->id.shortId()), last);
    // This lookup takes the first six characters of the full id text instead of what shortId()
    // returns.
    std::string upper = last->id.str().substr(0, 6);
    EXPECT_EQ(browser->tabByShortId(upper), last);
}

TEST_F(BrowserTest, SelectingHidesTheFindBar) {
    auto t = blanks(2);
    browser->showFind.set(true);
    browser->select(t[1]);
    EXPECT_FALSE(browser->showFind.get());
}

TEST_F(BrowserTest, FindSearchesTheSelectedPage) {
    server.serve("/text", "<p>Apfel und Birne und noch ein APFEL</p>");
    auto tab = browser->newTab(server.url("/text"), true, nullptr, false, nullptr);
    ASSERT_TRUE(waitForLoad(tab->webView()));
    hostOffscreen(tab->webView());
    auto* finder = webkit_web_view_get_find_controller(tab->webView());
    int found = 0, failed = 0;
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK needs; the
    // counter travels as the user data.
    g_signal_connect(finder, "found-text", G_CALLBACK(+[](WebKitFindController*, guint, int* n) { ++*n; }), &found);
    g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, int* n) { ++*n; }), &failed);

    browser->find(false);  // empty text: nothing
    // Gives a wrongly started search time to report, since its signals would not arrive during the
    // call itself.
    pump(std::chrono::milliseconds(100));
    EXPECT_EQ(found + failed, 0);

    // The paragraph is a single text node, so the start offset is the match's character index: 0
    // for the first word, 29 for the last. With no selection it is -1.
    auto matchAt = [&] {
        return eval(tab->webView(), "getSelection().rangeCount ? getSelection().getRangeAt(0).startOffset : -1");
    };
    browser->findText.set("apfel");
    browser->find(false);
    // The selection is read only after the signal has raised the count, otherwise it could still
    // be the previous match.
    ASSERT_TRUE(waitUntil([&] { return found == 1; }));
    EXPECT_EQ(matchAt(), "0");
    browser->find(false);
    ASSERT_TRUE(waitUntil([&] { return found == 2; }));
    EXPECT_EQ(matchAt(), "29");  // case-insensitive
    browser->find(false);
    ASSERT_TRUE(waitUntil([&] { return found == 3; }));
    EXPECT_EQ(matchAt(), "0");  // wrapped from the last match to the first
    browser->find(true);
    ASSERT_TRUE(waitUntil([&] { return found == 4; }));
    EXPECT_EQ(matchAt(), "29");  // backwards, wrapping again
    EXPECT_EQ(failed, 0);

    browser->findText.set("Kirsche");
    browser->find(false);
    ASSERT_TRUE(waitUntil([&] { return failed == 1; }));
}

TEST_F(BrowserTest, SheetsAndPrompts) {
    EXPECT_EQ(Browser::sheetFromRaw("passwords"), Browser::Sheet::passwords);
    EXPECT_FALSE(Browser::sheetFromRaw("Passwords"));
    EXPECT_EQ(Browser::rawValue(Browser::Sheet::helpers), "helpers");
    int changes = 0;
    browser->savePrompt.observe([&] { ++changes; });
    browser->savePrompt.set(SavePrompt{"a.de", "u", "p"});
    browser->savePrompt.set(SavePrompt{"a.de", "u", "p"});
    browser->savePrompt.set(SavePrompt{"a.de", "u", "q"});
    // The first prompt and the one with the changed password notify; the equal one in between does
    // not, which leaves two.
    EXPECT_EQ(changes, 2);
}
