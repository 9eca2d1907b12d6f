/*
 * Checks how a Browser writes its tabs to the session file and builds them again from it. The
 * tests look at both ends: they parse the JSON that was written, and they put files of their own
 * in place before calling restoreSession. A restart is played by destroying the browser and
 * creating another on the same store. The last test covers addresses handed in from outside, which
 * also have to reach the file.
 */
#include "core/browser.h"

#include "base/text.h"
#include "core/files.h"
#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

class SessionTest : public WebTest {
protected:
    std::filesystem::path sessionPath() { return dir_.path() / Browser::sessionFile; }
};

TEST_F(SessionTest, TabsSurviveARestart) {
    server.serve("/eins", "<title>Eins</title>");
    server.serve("/zwei", "<title>Zwei</title>");
    auto one = browser->newTab(server.url("/eins"), false, nullptr, false, nullptr);
    auto two = browser->newTab(server.url("/zwei"), false, nullptr, false, nullptr);
    auto priv = browser->newTab(server.url("/eins"), true, nullptr, true, nullptr);
    // The titles come from the loaded pages, so both must have arrived before saving; the saved
    // entry is compared with the title Zwei.
    ASSERT_TRUE(waitUntil([&] { return one->title.get() == "Eins" && two->title.get() == "Zwei"; }));
    two->pinned.set(true);
    browser->saveSession();

    auto saved = Json::parse(readFile(sessionPath()));
    // Three tabs are open but two are written, because the private one is left out.
    ASSERT_EQ(saved["tabs"].size(), 2u);
    EXPECT_EQ(saved["selected"], priv->id.str());  // written as it is, though the tab is not
    EXPECT_EQ(saved["tabs"][1], (Json{{"id", two->id.str()}, {"url", server.url("/zwei")}, {"title", "Zwei"}, {"pinned", true}}));

    browser.reset();
    // Only the difference counts, since the private tab was also opened on /eins and the total is
    // not fixed. If 3 requests were made so far, the check after the restore expects 4.
    int loadsBefore = server.count("/eins") + server.count("/zwei");
    browser = std::make_unique<Browser>(*store);
    browser->restoreSession();
    ASSERT_EQ(browser->tabs->size(), 2u);
    auto r1 = browser->tabs.get()[0];
    auto r2 = browser->tabs.get()[1];
    // The old tab pointers are still held here, so their ids can be compared after their browser
    // is gone.
    EXPECT_EQ(r1->id, one->id);
    EXPECT_EQ(r2->id, two->id);
    EXPECT_EQ(r1->title.get(), "Eins");
    EXPECT_FALSE(r1->pinned.get());
    EXPECT_TRUE(r2->pinned.get());
    EXPECT_FALSE(r1->isPrivate || r2->isPrivate);
    // The private tab is gone, so the first tab is selected and only it loads.
    EXPECT_EQ(browser->selectedID.get(), r1->id);
    ASSERT_NE(r1->webView(), nullptr);
    EXPECT_EQ(r2->webView(), nullptr);
    ASSERT_TRUE(waitForLoad(r1->webView()));
    EXPECT_EQ(server.count("/eins") + server.count("/zwei"), loadsBefore + 1);
    // A sleeping restored tab wakes with its address.
    browser->select(r2);
    ASSERT_NE(r2->webView(), nullptr);
    ASSERT_TRUE(waitForLoad(r2->webView()));
    EXPECT_EQ(r2->url.get(), server.url("/zwei"));
}

TEST_F(SessionTest, SelectedIdInEitherCaseAndBadAddresses) {
    auto a = Uuid::random(), b = Uuid::random();
    // The first entry has an address that does not parse, the second a null address, a lower-case
    // id and an unknown key. None of these makes the file unusable: both tabs come back, the first
    // keeping its title but no address.
    writeFile(sessionPath(), Json{{"tabs", Json::array({Json{{"id", a.str()}, {"url", "kein url"}, {"title", "Alt"}, {"pinned", false}},
                                                        Json{{"id", lowercased(b.str())}, {"url", nullptr}, {"title", ""}, {"pinned", true}, {"extra", 1}}})},
                                  {"selected", lowercased(b.str())}}
                                 .dump());
    browser->restoreSession();
    ASSERT_EQ(browser->tabs->size(), 2u);
    EXPECT_EQ(browser->tabs.get()[0]->title.get(), "Alt");
    EXPECT_FALSE(browser->tabs.get()[0]->url.get());
    // The selection follows the saved id rather than the order, and the lower-case text still
    // matches b.
    EXPECT_EQ(browser->selectedID.get(), b);
    EXPECT_EQ(browser->tabs.get()[1]->webView(), nullptr);  // blank: no view
}

TEST_F(SessionTest, UnusableFilesGiveOneBlankTab) {
    const std::string id = Uuid::random().str();
    struct Case {
        std::string contents;
        bool keptAside;  // a file that could not be read is set aside first
    };
    // An empty tab list is valid and is not set aside. One bad part condemns the whole file,
    // though: a missing title, an id that is no UUID, a pinned that is not a boolean, or a numeric
    // selected beside a good tab.
    const Case cases[] = {
        {"", false},  // no file
        {"{\"tabs\": []}", false},
        {"kein json", true},
        {"[1, 2]", true},
        {"{\"tabs\": [{\"id\": \"" + id + "\", \"pinned\": false}]}", true},
        {"{\"tabs\": [{\"id\": \"nicht-uuid\", \"title\": \"\", \"pinned\": false}]}", true},
        {"{\"tabs\": [{\"id\": \"" + id + "\", \"title\": \"\", \"pinned\": \"ja\"}]}", true},
        {"{\"tabs\": {}}", true},
        {"{\"tabs\": [{\"id\": \"" + id + "\", \"title\": \"\", \"pinned\": false}], \"selected\": 5}", true},
    };
    for (const auto& c : cases) {
        // Each case gets its own directory, so no file from an earlier case is found. The file has
        // to be in place before restoreSession, and fresh is destroyed before the directory
        // because it is declared later.
        TempDir dir;
        Files::overrideDirForTesting(dir.path());
        if (!c.contents.empty()) writeFile(dir.path() / Browser::sessionFile, c.contents);
        Browser fresh(*store);
        fresh.restoreSession();
        ASSERT_EQ(fresh.tabs->size(), 1u) << c.contents;
        auto blank = fresh.tabs.get()[0];
        EXPECT_EQ(fresh.selectedID.get(), blank->id);
        EXPECT_FALSE(blank->url.get());
        // The replacement tab is already on disk without a call to saveSession. A tab with no
        // address is written without a url key, not with null.
        auto written = Json::parse(readFile(dir.path() / Browser::sessionFile));
        EXPECT_EQ(written, (Json{{"tabs", Json::array({Json{{"id", blank->id.str()}, {"title", ""}, {"pinned", false}}})},
                                 {"selected", blank->id.str()}}))
            << c.contents;
        EXPECT_EQ(std::filesystem::exists(dir.path() / "session.json.defekt"), c.keptAside) << c.contents;
        if (c.keptAside) {
            // The file set aside keeps its contents unchanged.
            EXPECT_EQ(readFile(dir.path() / "session.json.defekt"), c.contents);
        }
    }
}

TEST_F(SessionTest, AddressesFromOutsideOpenInNewSelectedTabs) {
    server.serve("/1", "1");
    server.serve("/2", "2");
    server.serve("/3", "3");
    auto existing = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    // An empty list opens nothing, so the count stays at 1. The three addresses then make 4 tabs,
    // in the given order after the existing one, with the last at index 3 selected.
    browser->openExternal({});
    EXPECT_EQ(browser->tabs->size(), 1u);
    browser->openExternal({server.url("/1"), server.url("/2"), server.url("/3")});
    ASSERT_EQ(browser->tabs->size(), 4u);
    EXPECT_EQ(browser->tabs.get()[0], existing);
    auto third = browser->tabs.get()[3];
    EXPECT_EQ(browser->selectedID.get(), third->id);
    EXPECT_EQ(third->url.get(), server.url("/3"));
    // No saveSession is called here, so openExternal must have led to the write. The blank tab is
    // counted in the file too.
    auto saved = Json::parse(readFile(sessionPath()));
    EXPECT_EQ(saved["tabs"].size(), 4u);
    EXPECT_EQ(saved["selected"], third->id.str());
}
