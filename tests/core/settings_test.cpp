#include "core/settings.h"

#include <gtest/gtest.h>

#include "core/store.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::readFile;
using kv::test::writeFile;

TEST(Settings, DecodesKeyByKey) {
    const Settings d = Settings::defaults();
    auto s = Settings::fromJson(Json::parse(R"({"engine":"google"})"));
    Settings expected = d;
    expected.engine = SearchEngine::google;
    EXPECT_EQ(s, expected);

    s = Settings::fromJson(Json::parse(
        R"({"engine":"bing","adblock":false,"hibernateMinutes":"5","userName":null,"showAIPanel":1,"x":2})"));
    EXPECT_EQ(s.engine, SearchEngine::duckduckgo);
    EXPECT_FALSE(s.adblock);
    EXPECT_EQ(s.hibernateMinutes, 20);
    EXPECT_EQ(s.userName, d.userName);
    EXPECT_TRUE(s.showAIPanel);

    EXPECT_THROW(Settings::fromJson(Json::parse("[1]")), DecodeError);
}

TEST(Settings, WritesAllSevenKeys) {
    auto j = Settings::defaults().toJson();
    for (auto key : {"engine", "adblock", "hibernateMinutes", "claudePath", "showAIPanel", "useAPIKey", "userName"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j.size(), 7u);
}

TEST(SearchEngine, QueryEncoding) {
    struct Case {
        SearchEngine engine;
        const char* query;
        const char* url;
    };
    const Case cases[] = {
        {SearchEngine::duckduckgo, "a b&c=d", "https://duckduckgo.com/?q=a%20b%26c=d"},
        {SearchEngine::google, "C++", "https://www.google.com/search?q=C%2B%2B"},
        {SearchEngine::ecosia, "grüße/?:@", "https://www.ecosia.org/search?q=gr%C3%BC%C3%9Fe/?:@"},
        {SearchEngine::startpage, "50%", "https://www.startpage.com/do/search?q=50%25"},
        {SearchEngine::google, "#tag\"", "https://www.google.com/search?q=%23tag%22"},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchEngines::url(c.engine, c.query), c.url) << c.query;
    EXPECT_EQ(SearchEngines::fromRaw("ecosia"), SearchEngine::ecosia);
    EXPECT_FALSE(SearchEngines::fromRaw("Ecosia"));
}

class StoreSettingsTest : public kv::test::DataDirTest {};

TEST_F(StoreSettingsTest, WrittenOnlyWhenChanged) {
    writeFile(dataDir() / "settings.json", R"({"engine":"google"})");
    Store store;
    EXPECT_EQ(store.settings->engine, SearchEngine::google);
    store.saveSettingsIfChanged();
    EXPECT_EQ(readFile(dataDir() / "settings.json"), R"({"engine":"google"})");

    int notified = 0;
    store.settings.observe([&] { ++notified; });
    store.settings.set(store.settings.get());
    EXPECT_EQ(notified, 0);

    store.settings.modify([](Settings& s) { s.adblock = false; });
    EXPECT_EQ(notified, 1);
    store.saveSettingsIfChanged();
    auto j = Json::parse(readFile(dataDir() / "settings.json"));
    EXPECT_EQ(j.size(), 7u);
    EXPECT_EQ(j["engine"], "google");
    EXPECT_EQ(j["adblock"], false);
}

TEST_F(StoreSettingsTest, FirstRunWritesNothing) {
    Store store;
    store.flush();
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "settings.json"));
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "history.json"));
}

TEST_F(StoreSettingsTest, NonObjectFileGivesDefaultsAndIsKeptAside) {
    writeFile(dataDir() / "settings.json", "[true]");
    Store store;
    EXPECT_EQ(store.settings.get(), Settings::defaults());
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "settings.json.defekt"));
}
