// The keyring layer against the real gnome-keyring of the test session.
#include "platform/secret_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "base/random.h"
#include "base/task.h"
#include "support/silent_secret_service.h"

using namespace kv;
using kv::test::BusNameOverride;
using kv::test::SilentService;

namespace {

// Each test works under services of its own: the keyring is shared by every
// test program of the session.
std::string uniqueService(const std::string& prefix) { return prefix + secureRandomHex(6); }

}  // namespace

// Follows one service name from absent to stored, replaced and cleared; each step relies on what
// the steps before it left in the keyring, so their order matters.
TEST(SecretStore, StoreLookupReplaceAndClear) {
    auto& store = SecretStore::shared();
    auto service = uniqueService("kv-test:");
    EXPECT_EQ(runSync(store.lookup(service, "anna")), std::nullopt);

    // Two accounts under one service, so that the later steps can show that replacing or clearing
    // "anna" leaves "bert" alone.
    EXPECT_TRUE(runSync(store.store(service, "anna", "Erstes", "geheim-1")));
    EXPECT_TRUE(runSync(store.store(service, "bert", "Zweites", "geheim-2")));
    EXPECT_EQ(runSync(store.lookup(service, "anna")), "geheim-1");

    // Same service and account: replaced, not added.
    EXPECT_TRUE(runSync(store.store(service, "anna", "Neu", "geheim-3")));
    // The last argument asks for the secrets as well: with true the item carries "geheim-3", with
    // false, as in the search further down, its secret stays unset.
    auto items = runSync(store.search(service, std::string("anna"), true));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().service, service);
    EXPECT_EQ(items->front().account, "anna");
    EXPECT_EQ(items->front().label, "Neu");
    EXPECT_EQ(items->front().secret, "geheim-3");

    // Without an account the search covers the whole service: three stores were made, but the
    // third replaced the first, so two items remain.
    auto all = runSync(store.search(service, std::nullopt, false));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 2u);
    for (const auto& item : *all) EXPECT_FALSE(item.secret);

    EXPECT_TRUE(runSync(store.clear(service, std::string("anna"))));
    EXPECT_EQ(runSync(store.lookup(service, "anna")), std::nullopt);
    EXPECT_EQ(runSync(store.lookup(service, "bert")), "geheim-2");
    // Clearing what is not there is no failure.
    EXPECT_TRUE(runSync(store.clear(service, std::string("anna"))));
    // Without an account, clear removes what is left of the service, here "bert", so nothing of
    // this test stays in the shared keyring.
    EXPECT_TRUE(runSync(store.clear(service, std::nullopt)));
    // No match is still a successful search: the result holds an empty list, whereas a failed
    // search gives no list at all.
    EXPECT_EQ(runSync(store.search(service, std::nullopt, false))->size(), 0u);
}

TEST(SecretStore, UpdateInPlaceKeepsTheLabel) {
    auto& store = SecretStore::shared();
    auto service = uniqueService("kv-test:");
    // An update never creates an item: with nothing stored yet it reports notFound, and the search
    // below finds just the one item made by store.
    EXPECT_EQ(runSync(store.update(service, "anna", "geheim-1", "Titel")), SecretStore::UpdateResult::notFound);
    EXPECT_TRUE(runSync(store.store(service, "anna", "Etikett", "geheim-1", "Alt")));
    // The last argument of update is the comment, not the label: "Alt" becomes "Neu" while
    // "Etikett" stays.
    EXPECT_EQ(runSync(store.update(service, "anna", "geheim-2", "Neu")), SecretStore::UpdateResult::updated);
    auto items = runSync(store.search(service, std::nullopt, true));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().label, "Etikett");
    EXPECT_EQ(items->front().comment, "Neu");
    EXPECT_EQ(items->front().secret, "geheim-2");
    // Attribute values that are not text fail at once instead of hanging.
    EXPECT_EQ(runSync(store.update(service, std::string("a\xff", 2), "x", "")), SecretStore::UpdateResult::failed);
    // The explicit length 3 keeps the NUL inside the account; without it the string would end
    // after "a" and be a valid name.
    EXPECT_FALSE(runSync(store.store(service, std::string("a\0b", 3), "l", "x")));
    EXPECT_TRUE(runSync(store.clear(service, std::nullopt)));
}

TEST(SecretStore, SecretsAreBytesAndEmptyAccountsWork) {
    auto& store = SecretStore::shared();
    auto service = uniqueService("kv-test:");
    // Five bytes, given with their length because the second is NUL: FF, 00, FE, a hyphen and a
    // line feed. FF and FE never occur in UTF-8, so a store that treated secrets as text could not
    // return them unchanged.
    std::string bytes("\xff\x00\xfe-\n", 5);
    EXPECT_TRUE(runSync(store.store(service, "", "Leer", bytes)));
    // An empty account is a value of its own to look up, unlike std::nullopt, which stands for
    // every account of the service.
    EXPECT_EQ(runSync(store.lookup(service, "")), bytes);
    EXPECT_TRUE(runSync(store.clear(service, std::nullopt)));
}

TEST(SecretStore, ItemsOfOtherProgramsStayInvisibleAndUntouched) {
    // Has the same attribute names as the items searched for below, so only the schema name can
    // tell this foreign item apart.
    static const SecretSchema other = {"org.example.Other",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    auto service = uniqueService("kv-test:");
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&other, SECRET_COLLECTION_DEFAULT, "fremd", "fremd-geheim",
                                           nullptr, &error, "service", service.c_str(), "account", "anna",
                                           nullptr));
    auto& store = SecretStore::shared();
    EXPECT_EQ(runSync(store.lookup(service, "anna")), std::nullopt);
    EXPECT_EQ(runSync(store.search(service, std::nullopt, false))->size(), 0u);
    // Clearing succeeds although it finds nothing of its own; the lookup after it proves that the
    // foreign item survived.
    EXPECT_TRUE(runSync(store.clear(service, std::nullopt)));
    // The returned string belongs to the caller and is released with secret_password_free.
    gchar* still = secret_password_lookup_sync(&other, nullptr, &error, "service", service.c_str(),
                                               "account", "anna", nullptr);
    ASSERT_NE(still, nullptr);
    EXPECT_STREQ(still, "fremd-geheim");
    secret_password_free(still);
    // Cleaned up through the foreign schema, since the store's own clear leaves this item in
    // place.
    secret_password_clear_sync(&other, nullptr, nullptr, "service", service.c_str(), nullptr);
}

TEST(SecretStore, ServiceThatNeverAnswersTimesOut) {
    SilentService silent;
    BusNameOverride name(silent.name());
    // The time limit is set at construction, so this test builds its own store instead of using
    // shared().
    SecretStore store(std::chrono::milliseconds(300));
    EXPECT_FALSE(runSync(store.store("kv-test:x", "a", "l", "s")));
    // A lookup that fails gives the same std::nullopt as one that finds nothing; only search lets
    // a caller tell the two apart.
    EXPECT_EQ(runSync(store.lookup("kv-test:x", "a")), std::nullopt);
    EXPECT_FALSE(runSync(store.search(std::nullopt, std::nullopt, false)));
    EXPECT_FALSE(runSync(store.clear(std::string("kv-test:x"), std::nullopt)));
}

TEST(SecretStore, MissingServiceFailsQuietly) {
    // The random suffix makes it practically certain that nobody on the bus owns this name.
    BusNameOverride name("de.vep.kalvorine.test.Nobody" + secureRandomHex(4));
    SecretStore store;
    EXPECT_FALSE(runSync(store.store("kv-test:x", "a", "l", "s")));
    EXPECT_EQ(runSync(store.lookup("kv-test:x", "a")), std::nullopt);
}
