// bookmarks "add": the tab's page joins the bookmarks once, whatever the
// call is repeated, and a tab without an address sets none.
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/store.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "tools_fixture.h"

namespace kv {
namespace {

using test::ToolsTest;

class BookmarkAddTest : public ToolsTest {};

TEST_F(BookmarkAddTest, AddsThePageOnceAndNeverRemovesIt) {
    test::HttpServer pages;
    pages.serve("/rezept", "<title>Apfelkuchen</title>");
    pages.serve("/ohne", "<p>kein Titel");
    auto s = conversation();
    auto tab = addTab(pages.url("/rezept"));
    auto untitled = addTab(pages.url("/ohne"));
    ASSERT_TRUE(test::waitUntil([&] { return tab->title.get() == "Apfelkuchen" && !untitled->isLoading.get(); }));
    auto& store = Store::shared();
    store.bookmarks.set({{Uuid::random(), "https://a.example/", "A"}});

    for (int round = 0; round < 2; ++round) {
        auto r = call("bookmarks", {{"action", "add"}, {"tab", tab->shortId()}}, s);
        EXPECT_FALSE(failed(r));
        EXPECT_EQ(text(r), "Lesezeichen gesetzt: Apfelkuchen");
        ASSERT_EQ(store.bookmarks->size(), 2u) << "round " << round;
        EXPECT_EQ(store.bookmarks->back().url, pages.url("/rezept"));
        EXPECT_EQ(store.bookmarks->back().title, "Apfelkuchen");
    }
    EXPECT_NE(test::readFile(Files::dir() / "bookmarks.json").find(pages.url("/rezept")), std::string::npos);

    // No title: the host names the bookmark and the answer.
    EXPECT_EQ(text(call("bookmarks", {{"action", "add"}, {"tab", untitled->shortId()}}, s)),
              "Lesezeichen gesetzt: 127.0.0.1");
    EXPECT_EQ(store.bookmarks->back().title, "127.0.0.1");

    // Only the exact word adds; the rest lists.
    for (Json action : {Json("Add"), Json("list"), Json(nullptr)}) {
        Json args = {{"tab", tab->shortId()}};
        if (!action.is_null()) args["action"] = action;
        EXPECT_EQ(text(call("bookmarks", args, s)).rfind("- [A](https://a.example/)\n", 0), 0u) << action.dump();
    }
    EXPECT_EQ(store.bookmarks->size(), 3u);
}

TEST_F(BookmarkAddTest, ATabWithoutAnAddressSetsNone) {
    auto s = conversation();
    auto blank = browser().newTab(std::nullopt, true, nullptr, false, nullptr);
    auto r = call("bookmarks", {{"action", "add"}}, s);
    EXPECT_TRUE(failed(r));
    EXPECT_EQ(text(r), "Dieser Tab hat keine Adresse – kein Lesezeichen gesetzt.");
    EXPECT_TRUE(Store::shared().bookmarks->empty());
    EXPECT_EQ(s->currentTabID.get(), blank->id);

    // Adding needs a tab; a background run has none.
    auto idle = conversation(/*background=*/true);
    EXPECT_EQ(text(call("bookmarks", {{"action", "add"}}, idle)), "Kein Tab offen – erst tab_open aufrufen.");
}

}  // namespace
}  // namespace kv
