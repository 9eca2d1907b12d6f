#include "core/store.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::readFile;
using kv::test::writeFile;

class StoreTest : public kv::test::DataDirTest {
protected:
    std::vector<std::string> urls(const Store& s) {
        std::vector<std::string> out;
        for (const auto& e : s.history.get()) out.push_back(e.url);
        return out;
    }
};

TEST_F(StoreTest, HistoryRecordsWebVisitsNewestFirst) {
    Store store;
    store.addHistory("https://a.de/", "A");
    auto first = store.history->front();
    store.addHistory("https://a.de/", "A neu");  // same page again: one entry, new title
    store.addHistory("https://a.de/", "");       // an empty title keeps it
    ASSERT_EQ(store.history->size(), 1u);
    EXPECT_EQ(store.history->front().title, "A neu");
    EXPECT_EQ(store.history->front().id, first.id);
    EXPECT_EQ(store.history->front().date, first.date);

    store.addHistory("http://b.de/", "");
    store.addHistory("https://a.de/", "A");
    EXPECT_EQ(urls(store), (std::vector<std::string>{"https://a.de/", "http://b.de/", "https://a.de/"}));

    for (auto url : {"file:///etc/hosts", "about:blank", "data:text/plain,x", "blob:https://a.de/1", "ftp://a.de/"})
        store.addHistory(url, "x");
    EXPECT_EQ(store.history->size(), 3u);
    EXPECT_TRUE(store.historyDirty);
}

TEST_F(StoreTest, HistoryKeepsTheNewest5000) {
    Store store;
    for (int i = 0; i <= 5000; ++i) store.addHistory("https://s.de/" + std::to_string(i), "");
    ASSERT_EQ(store.history->size(), Store::historyLimit);
    EXPECT_EQ(store.history->front().url, "https://s.de/5000");
    EXPECT_EQ(store.history->back().url, "https://s.de/1");
}

TEST_F(StoreTest, HistoryFileFormatRoundTrip) {
    {
        Store store;
        store.addHistory("https://a.de/x", "Ä");
        store.flush();
        EXPECT_FALSE(store.historyDirty);
    }
    auto j = Json::parse(readFile(dataDir() / "history.json"));
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].size(), 4u);
    EXPECT_EQ(j[0]["url"], "https://a.de/x");
    EXPECT_EQ(j[0]["title"], "Ä");
    EXPECT_TRUE(j[0]["date"].is_number());
    EXPECT_TRUE(Uuid::parse(j[0]["id"].get<std::string>()));
    Store again;
    ASSERT_EQ(again.history->size(), 1u);
    EXPECT_EQ(again.history->front().title, "Ä");
}

TEST_F(StoreTest, UnreadableListsStartFromDefaultsAndAreKeptAside) {
    struct Case {
        const char* history;
        const char* bookmarks;
    };
    const Case cases[] = {
        {"kein json", "{\"nicht\": \"liste\"}"},
        // one element without "date" / without "title" spoils the whole list
        {R"([{"id":"6F1C0E1A-2B3C-4D5E-8F90-0123456789AB","url":"https://a.de/","title":"a","date":1},
            {"id":"7F1C0E1A-2B3C-4D5E-8F90-0123456789AB","url":"https://b.de/","title":"b"}])",
         R"([{"id":"6F1C0E1A-2B3C-4D5E-8F90-0123456789AB","url":"https://a.de/"}])"},
        {R"([{"id":"keine-uuid","url":"https://a.de/","title":"a","date":1}])",
         R"([{"id":"6F1C0E1A-2B3C-4D5E-8F90-0123456789AB","url":5,"title":"x"}])"},
    };
    for (const auto& c : cases) {
        kv::test::TempDir dir;
        Files::overrideDirForTesting(dir.path());
        writeFile(dir.path() / "history.json", c.history);
        writeFile(dir.path() / "bookmarks.json", c.bookmarks);
        Store store;
        EXPECT_TRUE(store.history->empty()) << c.history;
        ASSERT_EQ(store.bookmarks->size(), 3u) << c.bookmarks;
        EXPECT_EQ(store.bookmarks.get()[0].title, "YouTube");
        // The user's files are set aside, not overwritten by the next writes.
        EXPECT_EQ(readFile(dir.path() / "history.json.defekt"), c.history);
        EXPECT_EQ(readFile(dir.path() / "bookmarks.json.defekt"), c.bookmarks);
        store.addHistory("https://neu.de/", "");
        store.flush();
        store.toggleBookmark("https://neu.de/", "Neu");
        EXPECT_EQ(readFile(dir.path() / "history.json.defekt"), c.history);
        EXPECT_EQ(Json::parse(readFile(dir.path() / "bookmarks.json")).size(), 4u);
    }
}

TEST_F(StoreTest, AddressesAreLookedUpHoweverTheyAreWritten) {
    Store store;
    store.addHistory("http://köln.test/Dom?ort=Köln", "");
    store.addHistory("HTTP://xn--kln-sna.test:80/Dom?ort=K%C3%B6ln", "Dom");  // the same page
    ASSERT_EQ(store.history->size(), 1u);
    EXPECT_EQ(store.history->front().title, "Dom");
    EXPECT_EQ(store.history->front().url, "http://köln.test/Dom?ort=Köln");  // kept as it was given

    store.toggleBookmark("https://x.test/Über#Teil", "Über");
    EXPECT_TRUE(store.isBookmarked("https://x.test/%C3%9Cber#Teil"));
    EXPECT_FALSE(store.isBookmarked("https://x.test/%C3%83%C2%9Cber#Teil"));  // encoded twice: another address
    store.toggleBookmark("HTTPS://X.test/%C3%9Cber#Teil", "");  // removes it
    EXPECT_FALSE(store.isBookmarked("https://x.test/Über#Teil"));
}

TEST_F(StoreTest, BookmarksToggleAndDefaults) {
    Store store;
    ASSERT_EQ(store.bookmarks->size(), 3u);
    EXPECT_EQ(store.bookmarks.get()[0].title, "YouTube");
    EXPECT_EQ(store.bookmarks.get()[1].title, "GitHub");
    EXPECT_EQ(store.bookmarks.get()[2].title, "Wikipedia");
    EXPECT_EQ(store.bookmarks.get()[2].url, "https://de.wikipedia.org/");
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "bookmarks.json"));  // defaults are not written

    store.toggleBookmark(std::nullopt, "nichts");
    EXPECT_EQ(store.bookmarks->size(), 3u);
    store.toggleBookmark("https://ohne-titel.de/seite", "");
    store.toggleBookmark("about:blank", "");
    EXPECT_EQ(store.bookmarks.get()[3].title, "ohne-titel.de");
    EXPECT_EQ(store.bookmarks.get()[4].title, "about:blank");
    EXPECT_TRUE(store.isBookmarked("https://ohne-titel.de/seite"));
    EXPECT_FALSE(store.isBookmarked("https://ohne-titel.de/seite/"));
    EXPECT_FALSE(store.isBookmarked("https://ohne-titel.de/seite#x"));
    EXPECT_FALSE(store.isBookmarked(std::nullopt));

    auto old = store.bookmarks.get()[3];
    store.toggleBookmark("https://ohne-titel.de/seite", "");  // removes
    EXPECT_FALSE(store.isBookmarked("https://ohne-titel.de/seite"));
    store.toggleBookmark("https://ohne-titel.de/seite", "Wieder");  // new id, at the end
    EXPECT_NE(store.bookmarks->back().id, old.id);
    EXPECT_EQ(store.bookmarks->back().title, "Wieder");

    auto j = Json::parse(readFile(dataDir() / "bookmarks.json"));
    ASSERT_EQ(j.size(), 5u);
    EXPECT_EQ(j[4].size(), 3u);
    EXPECT_EQ(j[4]["title"], "Wieder");

    writeFile(dataDir() / "bookmarks.json", "[]");
    Store empty;
    EXPECT_TRUE(empty.bookmarks->empty());
}

// A bookmark without a title is named by its host as it is shown.
TEST_F(StoreTest, ABookmarkWithoutTitleIsNamedByItsShownHost) {
    Store store;
    store.bookmarks.set({});
    store.toggleBookmark("https://xn--mnchen-3ya.de/Stra%C3%9Fe", "");
    store.toggleBookmark("https://xn--pple-43d.com/", "");
    ASSERT_EQ(store.bookmarks->size(), 2u);
    EXPECT_EQ(store.bookmarks.get()[0].title, "münchen.de");
    EXPECT_EQ(store.bookmarks.get()[0].url, "https://xn--mnchen-3ya.de/Stra%C3%9Fe");
    EXPECT_EQ(store.bookmarks.get()[1].title, "xn--pple-43d.com");  // could pass for another
}
