// The keyring layer against the real gnome-keyring of the test session.
#include "platform/secret_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "base/random.h"
#include "base/task.h"

using namespace kv;

namespace {

// Each test works under services of its own: the keyring is shared by every
// test program of the session.
std::string uniqueService(const std::string& prefix) { return prefix + secureRandomHex(6); }

// A name on the session bus whose owner swallows every call without answering,
// as a Secret Service stuck behind an unlock prompt does.
class SilentService {
public:
    SilentService() {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        conn_ = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!conn_) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_dbus_connection_add_filter(
            conn_,
            [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
                if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
                    g_object_unref(message);
                    return nullptr;
                }
                return message;
            },
            nullptr, nullptr);
        name_ = "de.vep.kalvorine.test.Silent" + secureRandomHex(4);
        GVariant* reply = g_dbus_connection_call_sync(
            conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name_.c_str(), 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_variant_unref(reply);
    }
    ~SilentService() {
        if (conn_) {
            g_dbus_connection_close_sync(conn_, nullptr, nullptr);
            g_object_unref(conn_);
        }
    }
    const std::string& name() const { return name_; }

private:
    GDBusConnection* conn_ = nullptr;
    std::string name_;
};

// Points stores opened meanwhile at another bus name.
class BusNameOverride {
public:
    explicit BusNameOverride(const std::string& name) { g_setenv("SECRET_SERVICE_BUS_NAME", name.c_str(), TRUE); }
    ~BusNameOverride() { g_unsetenv("SECRET_SERVICE_BUS_NAME"); }
};

}  // namespace

TEST(SecretStore, StoreLookupReplaceAndClear) {
    auto& store = SecretStore::shared();
    auto service = uniqueService("kv-test:");
    EXPECT_EQ(runSync(store.lookup(service, "anna")), std::nullopt);

    EXPECT_TRUE(runSync(store.store(service, "anna", "Erstes", "geheim-1")));
    EXPECT_TRUE(runSync(store.store(service, "bert", "Zweites", "geheim-2")));
    EXPECT_EQ(runSync(store.lookup(service, "anna")), "geheim-1");

    // Same service and account: replaced, not added.
    EXPECT_TRUE(runSync(store.store(service, "anna", "Neu", "geheim-3")));
    auto items = runSync(store.search(service, std::string("anna"), true));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().service, service);
    EXPECT_EQ(items->front().account, "anna");
    EXPECT_EQ(items->front().label, "Neu");
    EXPECT_EQ(items->front().secret, "geheim-3");

    auto all = runSync(store.search(service, std::nullopt, false));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 2u);
    for (const auto& item : *all) EXPECT_FALSE(item.secret);

    EXPECT_TRUE(runSync(store.clear(service, std::string("anna"))));
    EXPECT_EQ(runSync(store.lookup(service, "anna")), std::nullopt);
    EXPECT_EQ(runSync(store.lookup(service, "bert")), "geheim-2");
    // Clearing what is not there is no failure.
    EXPECT_TRUE(runSync(store.clear(service, std::string("anna"))));
    EXPECT_TRUE(runSync(store.clear(service, std::nullopt)));
    EXPECT_EQ(runSync(store.search(service, std::nullopt, false))->size(), 0u);
}

TEST(SecretStore, SecretsAreBytesAndEmptyAccountsWork) {
    auto& store = SecretStore::shared();
    auto service = uniqueService("kv-test:");
    std::string bytes("\xff\x00\xfe-\n", 5);
    EXPECT_TRUE(runSync(store.store(service, "", "Leer", bytes)));
    EXPECT_EQ(runSync(store.lookup(service, "")), bytes);
    EXPECT_TRUE(runSync(store.clear(service, std::nullopt)));
}

TEST(SecretStore, ItemsOfOtherProgramsStayInvisibleAndUntouched) {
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
    EXPECT_TRUE(runSync(store.clear(service, std::nullopt)));
    gchar* still = secret_password_lookup_sync(&other, nullptr, &error, "service", service.c_str(),
                                               "account", "anna", nullptr);
    ASSERT_NE(still, nullptr);
    EXPECT_STREQ(still, "fremd-geheim");
    secret_password_free(still);
    secret_password_clear_sync(&other, nullptr, nullptr, "service", service.c_str(), nullptr);
}

TEST(SecretStore, ServiceThatNeverAnswersTimesOut) {
    SilentService silent;
    BusNameOverride name(silent.name());
    SecretStore store(std::chrono::milliseconds(300));
    EXPECT_FALSE(runSync(store.store("kv-test:x", "a", "l", "s")));
    EXPECT_EQ(runSync(store.lookup("kv-test:x", "a")), std::nullopt);
    EXPECT_FALSE(runSync(store.search(std::nullopt, std::nullopt, false)));
    EXPECT_FALSE(runSync(store.clear(std::string("kv-test:x"), std::nullopt)));
}

TEST(SecretStore, MissingServiceFailsQuietly) {
    BusNameOverride name("de.vep.kalvorine.test.Nobody" + secureRandomHex(4));
    SecretStore store;
    EXPECT_FALSE(runSync(store.store("kv-test:x", "a", "l", "s")));
    EXPECT_EQ(runSync(store.lookup("kv-test:x", "a")), std::nullopt);
}
