// The password store on the session's real gnome-keyring.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <map>

#include "base/random.h"
#include "core/browser.h"
#include "core/files.h"
#include "core/passwords.h"
#include "platform/secret_store.h"
#include "platform/owner_auth.h"
#include "support/test_env.h"

using namespace kv;

namespace kv {
void PrintTo(const PasswordEntry& e, std::ostream* os) { *os << "{" << e.host << ", " << e.username << ", " << e.title << "}"; }
}  // namespace kv

namespace {

// Compares secrets without ever printing them.
#define EXPECT_SECRET(actual, expected) \
    EXPECT_TRUE((actual) == std::optional<std::string>(expected)) << "stored password differs"

class PasswordsKeyring : public kv::test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        suffix = "." + secureRandomHex(4) + ".kalvorine-test";
    }
    void TearDown() override {
        runSync(store.reload());
        const auto all = store.entries.get();  // remove() replaces the list
        for (const auto& e : all)
            if (e.host.ends_with(suffix)) runSync(store.remove(e));
        DataDirTest::TearDown();
    }

    // The entries this test made.
    std::vector<PasswordEntry> mine() const {
        std::vector<PasswordEntry> out;
        for (const auto& e : store.entries.get())
            if (e.host.ends_with(suffix)) out.push_back(e);
        return out;
    }
    std::string host(const std::string& name) const { return name + suffix; }

    SecretStore& keyring = SecretStore::shared();
    Passwords store{keyring, nullptr};
    std::string suffix;
};

TEST_F(PasswordsKeyring, SaveUpdateReadDelete) {
    const std::string first = "Kv-" + secureRandomHex(6), second = "Kv-" + secureRandomHex(6);
    ASSERT_TRUE(runSync(store.save("https://WWW.Shop" + suffix + "/login?next=1", "anna", first, "Laden")));
    const PasswordEntry entry{host("shop"), "anna", "Laden"};
    ASSERT_EQ(mine(), std::vector<PasswordEntry>{entry});
    EXPECT_SECRET(runSync(store.password(entry)), first);

    // The same login again replaces password and title (an empty one too), keeps the label.
    ASSERT_TRUE(runSync(store.save(host("shop"), "anna", second, "")));
    const PasswordEntry updated{host("shop"), "anna", ""};
    ASSERT_EQ(mine(), std::vector<PasswordEntry>{updated});
    EXPECT_SECRET(runSync(store.password(updated)), second);
    // Only this test's items: other test programs add and delete theirs meanwhile.
    auto items = runSync(keyring.search("kalvorine:" + host("shop"), std::nullopt, false));
    ASSERT_TRUE(items);
    int found = 0;
    for (const auto& item : *items) {
        ++found;
        EXPECT_EQ(item.account, "anna");
        EXPECT_EQ(item.label, "Kalvorine – " + host("shop"));
        EXPECT_EQ(item.comment, "");
    }
    EXPECT_EQ(found, 1);

    runSync(store.remove(updated));
    EXPECT_TRUE(mine().empty());
    EXPECT_FALSE(runSync(store.password(updated)));
}

TEST_F(PasswordsKeyring, WhoWaitsForTheListGetsItOnceItHasBeenRead) {
    ASSERT_TRUE(runSync(store.save(host("erst"), "anna", "Kv-" + secureRandomHex(6), "")));
    const PasswordEntry stored{host("erst"), "anna", ""};
    auto holds = [&](const Passwords& p) {
        const auto& list = p.entries.get();
        return std::find(list.begin(), list.end(), stored) != list.end();
    };
    // Never read: waiting starts the first read.
    Passwords unread{keyring, nullptr};
    EXPECT_TRUE(unread.entries->empty());
    runSync(unread.loaded());
    EXPECT_TRUE(holds(unread));
    // The first read under way, as right after start.
    Passwords reading{keyring, nullptr};
    spawn(reading.reload());
    runSync(reading.loaded());
    EXPECT_TRUE(holds(reading));
    runSync(reading.loaded());  // read already: at once
}

TEST_F(PasswordsKeyring, UmlautsAndOtherScriptsRoundTrip) {
    const std::string user = "jürgen@straße.de", title = "Bäckerei „Zur Brezel“";
    const std::string secret = "Grüße–€ü漢字🔑" + secureRandomHex(3);
    ASSERT_TRUE(runSync(store.save(host("bäckerei"), user, secret, title)));
    auto list = mine();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].username, user);
    EXPECT_EQ(list[0].title, title);
    EXPECT_SECRET(runSync(store.password(list[0])), secret);
}

TEST_F(PasswordsKeyring, SortedByHostThenUser) {
    for (auto [h, u] : {std::pair{"b", "zoe"}, {"a", "max"}, {"b", ""}, {"b", "Anna"}, {"a", "bea"}})
        ASSERT_TRUE(runSync(store.save(host(h), u, "Kv-sort-" + secureRandomHex(4), "")));
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& e : mine()) order.emplace_back(e.host, e.username);
    const std::vector<std::pair<std::string, std::string>> expected{
        {host("a"), "bea"}, {host("a"), "max"}, {host("b"), ""}, {host("b"), "Anna"}, {host("b"), "zoe"}};
    EXPECT_EQ(order, expected);
}

TEST_F(PasswordsKeyring, ItemsOfOtherProgramsAreNeverListed) {
    // Same schema, another service; and an item of a different schema.
    ASSERT_TRUE(runSync(keyring.store("fremd:" + host("x"), "ida", "Fremd", "Kv-foreign-1", "")));
    static const SecretSchema other = {"org.example.Other",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    const std::string otherService = "kalvorine:" + host("other-schema");
    ASSERT_TRUE(secret_password_store_sync(&other, SECRET_COLLECTION_DEFAULT, "Fremd", "Kv-foreign-2", nullptr,
                                           nullptr, "service", otherService.c_str(), nullptr));
    runSync(store.reload());
    EXPECT_TRUE(mine().empty());
    runSync(keyring.clear("fremd:" + host("x"), std::string("ida")));
    secret_password_clear_sync(&other, nullptr, nullptr, "service", otherService.c_str(), nullptr);
}

TEST_F(PasswordsKeyring, MatchesPagesByHostAndSubdomains) {
    ASSERT_TRUE(runSync(store.save(host("example"), "root", "Kv-m-1", "")));
    ASSERT_TRUE(runSync(store.save(host("login.example"), "sub", "Kv-m-2", "")));
    ASSERT_TRUE(runSync(store.save(host("badexample"), "bad", "Kv-m-3", "")));
    auto users = [&](std::optional<std::string> url) {
        std::vector<std::string> out;
        for (const auto& e : store.entriesFor(url))
            if (e.host.ends_with(suffix)) out.push_back(e.username);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(users("https://www." + host("example") + "/a"), (V{"root", "sub"}));
    EXPECT_EQ(users("https://deep.login." + host("example") + "/"), (V{"root", "sub"}));
    EXPECT_EQ(users("https://LOGIN." + host("example")), (V{"root", "sub"}));
    EXPECT_EQ(users("https://other." + host("example")), (V{"root"}));
    EXPECT_EQ(users("https://x" + host("example")), V{});
    EXPECT_EQ(users("about:blank"), V{});
    EXPECT_EQ(users(std::nullopt), V{});
}

TEST_F(PasswordsKeyring, TwoItemsOfOneLoginAreListedOnceAndUpdatedTogether) {
    // Another program left a second item for the same login.
    ASSERT_TRUE(runSync(store.save(host("twice"), "pia", "Kv-t-1", "Eins")));
    ASSERT_TRUE(runSync(keyring.store("kalvorine:" + host("twice"), "pia", "Kalvorine – " + host("twice"), "Kv-t-2",
                                      "Zwei")));
    runSync(store.reload());
    ASSERT_EQ(mine().size(), 1u);
    ASSERT_TRUE(runSync(store.save(host("twice"), "pia", "Kv-t-3", "Drei")));
    auto items = runSync(keyring.search("kalvorine:" + host("twice"), std::string("pia"), true));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    for (const auto& item : *items) {
        EXPECT_TRUE(item.secret == std::optional<std::string>("Kv-t-3")) << "an item kept its old password";
        EXPECT_EQ(item.comment, "Drei");
    }
    EXPECT_EQ(mine(), (std::vector<PasswordEntry>{{host("twice"), "pia", "Drei"}}));
}

TEST_F(PasswordsKeyring, PasswordOfAnItemDeletedElsewhereIsNothing) {
    ASSERT_TRUE(runSync(store.save(host("gone"), "otto", "Kv-g-1", "")));
    ASSERT_TRUE(runSync(keyring.clear("kalvorine:" + host("gone"), std::string("otto"))));
    EXPECT_FALSE(runSync(store.password({host("gone"), "otto", ""})));
    EXPECT_EQ(mine().size(), 1u);  // the list changes only at the next reload
    runSync(store.reload());
    EXPECT_TRUE(mine().empty());
}

// CSV files of the formats people export, and broken ones.
// The fixtures' sites end in "csv-fixture.test"; each test imports copies
// whose sites end in a domain of its own, as other test programs share the keyring.
class PasswordImport : public PasswordsKeyring {
protected:
    void SetUp() override {
        PasswordsKeyring::SetUp();
        suffix = "." + secureRandomHex(4) + ".csv-fixture.test";
    }
    std::string fixture(const char* name) {
        const auto original = std::filesystem::path(KV_TEST_FIXTURES) / "passwords" / name;
        const auto copy = copies.path() / name;
        if (!std::filesystem::exists(original)) return copy.string();
        std::string text = kv::test::readFile(original);
        for (std::size_t at = 0; (at = text.find(".csv-fixture.test", at)) != std::string::npos; at += suffix.size())
            text.replace(at, std::strlen(".csv-fixture.test"), suffix);
        kv::test::writeFile(copy, text);
        return copy.string();
    }
    std::string import(const char* name) {
        const auto file = fixture(name);
        runSync(store.importFile(file));
        EXPECT_EQ(store.lastFile.get(), file);
        return store.lastReport.get().value_or("(kein Bericht)");
    }
    // A site of this test.
    std::string site(const std::string& name) const { return name + suffix; }
    std::map<std::string, PasswordEntry> byHost() {
        std::map<std::string, PasswordEntry> out;
        for (const auto& e : mine()) out[e.host] = e;
        return out;
    }
    kv::test::TempDir copies;
};

const std::string nothingFound =
    "Keine Passwörter gefunden – ist das der CSV-Export eines Browsers oder Passwort-Managers?";

TEST_F(PasswordImport, ExportsOfCommonPasswordManagers) {
    Browser::shared().sheet.set(std::nullopt);
    EXPECT_EQ(import("apple-passwords.csv"), "3 neu, 0 aktualisiert");
    EXPECT_EQ(Browser::shared().sheet.get(), Browser::Sheet::passwords);
    EXPECT_EQ(import("chrome.csv"), "1 neu, 0 aktualisiert, 1 übersprungen");
    EXPECT_EQ(import("firefox.csv"), "1 neu, 0 aktualisiert");
    EXPECT_EQ(import("bitwarden.csv"), "1 neu, 0 aktualisiert");
    EXPECT_EQ(import("deutsch.csv"), "1 neu, 0 aktualisiert");  // the short row is not counted

    auto hosts = byHost();
    ASSERT_EQ(hosts.size(), 7u);
    EXPECT_EQ(hosts[site("mail")], (PasswordEntry{site("mail"), "anna@mail.test", "Mail"}));
    EXPECT_EQ(hosts[site("bank")], (PasswordEntry{site("bank"), "", "Bank"}));
    EXPECT_EQ(hosts[site("forum")].title, site("forum"));
    EXPECT_EQ(hosts[site("wiki")].username, "carla");
    EXPECT_EQ(hosts[site("cloud")].title, "Cloud");
    EXPECT_EQ(hosts[site("xn--bcherei-n2a")],
              (PasswordEntry{site("xn--bcherei-n2a"), "jürgen", "Bücherei"}));
    EXPECT_FALSE(hosts.contains(site("leer")));
    EXPECT_SECRET(runSync(store.password(hosts[site("shop")])), "Fx-apple-\"2\"");
    EXPECT_SECRET(runSync(store.password(hosts[site("xn--bcherei-n2a")])), "Fx-grüße-€-1");

    // The same file again: every login counts as updated.
    EXPECT_EQ(import("apple-passwords.csv"), "0 neu, 3 aktualisiert");
    EXPECT_EQ(byHost().size(), 7u);
}

TEST_F(PasswordImport, BrokenFilesSayWhatHappened) {
    for (auto name : {"wrong-header.csv", "empty.csv", "header-only.csv", "binary.csv", "fehlt.csv"}) {
        EXPECT_EQ(import(name), nothingFound) << name;
        EXPECT_TRUE(mine().empty()) << name;
    }
    // A quote that is never closed: the rows before it are imported, the
    // broken row (which swallowed the rest) is counted as skipped.
    EXPECT_EQ(import("unterminated-quote.csv"), "1 neu, 0 aktualisiert, 1 übersprungen");
    auto hosts = byHost();
    EXPECT_EQ(hosts.size(), 1u);
    EXPECT_TRUE(hosts.contains(site("erste")));
}

TEST_F(PasswordImport, SameLoginTwiceInOneFile) {
    kv::test::TempDir dir;
    const auto file = dir.path() / "doppelt.csv";
    kv::test::writeFile(file, "url,username,password\nhttps://" + site("twice") + ",gus,Fx-one\n" +
                                  "https://www." + site("twice") + "/,gus,Fx-two\n");
    runSync(store.importFile(file.string()));
    EXPECT_EQ(store.lastReport.get(), "2 neu, 0 aktualisiert");
    auto hosts = byHost();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_SECRET(runSync(store.password(hosts.begin()->second)), "Fx-two");
}

TEST_F(PasswordImport, NoPasswordInLogOrDataFiles) {
    runSync(store.importFile(fixture("apple-passwords.csv")));
    ASSERT_TRUE(runSync(store.save("https://" + site("secret-check"), "ulla", "Fx-never-logged-7", "")));
    Files::save(Json::object({{"probe", true}}), "probe.json");  // a JSON file exists to be scanned
    std::vector<std::filesystem::path> files{kv::test::logPath()};
    for (const auto& f : std::filesystem::recursive_directory_iterator(Files::dir()))
        if (f.is_regular_file()) files.push_back(f.path());
    for (const auto& f : files) {
        const std::string text = kv::test::readFile(f);
        for (auto secret : {"Fx-apple-1!", "Fx-apple-3#", "Fx-never-logged-7"})
            EXPECT_EQ(text.find(secret), std::string::npos) << "a password is in " << f;
    }
}

}  // namespace
