// What the history sheet, the downloads popover and the passwords sheet list.
#include <gtest/gtest.h>

#include "ui/sheets/download_rows.h"
#include "ui/sheets/history_rows.h"
#include "ui/sheets/login_import.h"
#include "ui/sheets/password_rows.h"

using namespace kv;

namespace {

HistoryEntry visit(std::string url, std::string title) {
    return HistoryEntry{Uuid::random(), std::move(url), std::move(title), Date::now()};
}

TEST(HistoryRows, NewestFourHundredUnlessTheSearchNarrows) {
    std::vector<HistoryEntry> history;  // newest first
    for (int i = 449; i >= 0; --i)
        history.push_back(visit("https://seite" + std::to_string(i) + ".example/", "Seite " + std::to_string(i)));
    auto all = HistoryRows::shown(history, "");
    ASSERT_EQ(all.size(), 400u);
    EXPECT_EQ(all.front(), &history[0]);
    EXPECT_EQ(all.back(), &history[399]);

    auto old = HistoryRows::shown(history, "SEITE3.");  // capitals; only the address matches
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0]->title, "Seite 3");
    EXPECT_EQ(HistoryRows::shown(history, "seite 1").size(), 111u);  // "Seite 1", "Seite 1x", "Seite 1xx"
}

TEST(HistoryRows, SearchAsTyped) {
    std::vector<HistoryEntry> history{visit("https://a.example/", "Ärzte in Köln"), visit("https://b.example/", "")};
    EXPECT_EQ(HistoryRows::shown(history, "ÄRZTE").size(), 1u);
    EXPECT_EQ(HistoryRows::shown(history, " ärzte").size(), 0u);  // not trimmed
    EXPECT_EQ(HistoryRows::shown(history, "B.EXAMPLE").size(), 1u);
}

TEST(HistoryRows, RowTexts) {
    struct Case {
        HistoryEntry entry;
        std::string monogram, title;
    } cases[] = {
        {visit("https://www.heise.de/news", "heise"), "heise.de", "heise"},
        {visit("https://shop.www.example/", "Laden"), "shop.example", "Laden"},
        {visit("https://example.org/", ""), "example.org", "https://example.org/"},
        {visit("kein url", "Notiz"), "Notiz", "Notiz"},
        {visit("file:///home/a/b.pdf", "b.pdf"), "b.pdf", "b.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryRows::monogramText(c.entry), c.monogram) << c.entry.url;
        EXPECT_EQ(HistoryRows::titleLine(c.entry), c.title) << c.entry.url;
    }
}

// The list reads as typed, and is searched so; the entry keeps its address.
TEST(HistoryRows, AddressesReadAsTypedAndAreFoundSo) {
    const std::string visited = "http://127.0.0.1:8937/K%C3%B6ln?ort=D%C3%BCsseldorf&x=%E2%82%AC";
    std::vector<HistoryEntry> history{visit(visited, ""), visit("https://xn--mnchen-3ya.de/", "Stadt"),
                                      visit("https://xn--pple-43d.com/", "")};
    EXPECT_EQ(HistoryRows::titleLine(history[0]), "http://127.0.0.1:8937/Köln?ort=Düsseldorf&x=€");
    EXPECT_EQ(HistoryRows::addressLine(history[0]), "http://127.0.0.1:8937/Köln?ort=Düsseldorf&x=€");
    EXPECT_EQ(HistoryRows::addressLine(history[1]), "https://münchen.de/");
    EXPECT_EQ(HistoryRows::monogramText(history[1]), "münchen.de");
    EXPECT_EQ(HistoryRows::addressLine(history[2]), "https://xn--pple-43d.com/");  // could pass for another
    for (const char* query : {"Köln", "KÖLN", "düsseldorf", "€", "K%C3%B6ln"}) {
        const auto found = HistoryRows::shown(history, query);
        ASSERT_EQ(found.size(), 1u) << query;
        EXPECT_EQ(found[0]->url, visited) << query;
    }
    EXPECT_EQ(HistoryRows::shown(history, "MÜNCHEN").size(), 1u);
}

DownloadItem item(bool done, bool failed, bool withFile = true) {
    DownloadItem i;
    i.name = "f";
    i.done = done;
    i.failed = failed;
    if (withFile) i.file = "/tmp/f";
    return i;
}

TEST(DownloadRows, NewestTwelveAndClearingLooksAtAll) {
    std::vector<DownloadItem> items(14, item(false, false));
    items.push_back(item(true, false));  // the only finished one, not shown
    EXPECT_EQ(DownloadRows::shown(items).size(), 12u);
    EXPECT_EQ(DownloadRows::shown(items).data(), items.data());
    EXPECT_TRUE(DownloadRows::canClear(items));
    items.pop_back();
    EXPECT_FALSE(DownloadRows::canClear(items));
    EXPECT_FALSE(DownloadRows::canClear({}));
    EXPECT_TRUE(DownloadRows::shown({}).empty());
    EXPECT_TRUE(DownloadRows::canClear({item(false, true)}));
}

TEST(DownloadRows, StateAndReveal) {
    using S = DownloadRows::State;
    struct Case {
        DownloadItem i;
        S state;
        bool reveal;
    } cases[] = {
        {item(false, false), S::running, false},
        {item(true, false), S::done, true},
        {item(true, false, false), S::done, false},  // no file known
        {item(false, true), S::failed, false},
        {item(true, true), S::failed, false},  // failure wins
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadRows::state(c.i), c.state);
        EXPECT_EQ(DownloadRows::canReveal(c.i), c.reveal);
    }
}

TEST(PasswordRows, SearchByHostOrUserName) {
    std::vector<PasswordEntry> entries{{"bank.example", "Anna.Maier", "Meine Bank"},
                                       {"shop.example", "", "Laden"},
                                       {"wiki.example", "bob", "Anna-Wiki"}};
    auto hosts = [&](std::string_view q) {
        std::vector<std::string> out;
        for (const auto* e : PasswordRows::shown(entries, q)) out.push_back(e->host);
        return out;
    };
    EXPECT_EQ(hosts("").size(), 3u);
    EXPECT_EQ(hosts("BANK"), std::vector<std::string>{"bank.example"});
    EXPECT_EQ(hosts("ANNA.m"), std::vector<std::string>{"bank.example"});  // user name, any case
    EXPECT_EQ(hosts("Laden"), std::vector<std::string>{});  // the title is not searched
    EXPECT_EQ(hosts("anna-wiki"), std::vector<std::string>{});
    EXPECT_EQ(hosts(".example"), (std::vector<std::string>{"bank.example", "shop.example", "wiki.example"}));

    EXPECT_EQ(PasswordRows::countLine(1), "1 Zugänge");
    EXPECT_EQ(PasswordRows::countLine(0), "0 Zugänge");
    EXPECT_EQ(PasswordRows::userLine(entries[1]), "(ohne Benutzername)");
    EXPECT_EQ(PasswordRows::userLine(entries[0]), "Anna.Maier");
    EXPECT_EQ(PasswordRows::revealReason(entries[0]), "Passwort für bank.example anzeigen");
    EXPECT_EQ(PasswordRows::copyReason(entries[0]), "Passwort für bank.example kopieren");
}

TEST(LoginImport, ADropImportsTheFirstCSVFile) {
    struct Case {
        std::vector<std::string> dropped;
        std::optional<std::string> imported;
    } cases[] = {
        {{"/a/liste.pdf", "/a/export.csv"}, "/a/export.csv"},
        {{"/a/eins.csv", "/a/zwei.csv"}, "/a/eins.csv"},
        {{"/a/EXPORT.CSV"}, "/a/EXPORT.CSV"},
        {{"/a/liste.pdf", "/a/csv", "/a/x.csv.txt"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginImport::droppedCSV(c.dropped), c.imported);
}

}  // namespace
