// The API key against the real gnome-keyring of the test session. One test
// only there: the key is one item, and test cases run as parallel processes
// (the lock keeps other programs' tests of the key out meanwhile). A keyring
// of our own shows what a failed save leaves.
#include "agents/claude_access.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>

#include "base/task.h"
#include "platform/secret_store.h"
#include "support/bus_service.h"
#include "support/resource_lock.h"
#include "support/silent_secret_service.h"

using namespace kv;

namespace {

// A Secret Service on the session bus that holds one item, deletes it when
// asked and refuses to open a session, so nothing can be stored.
class RefusingKeyring {
public:
    const std::string& name() const { return service_.name(); }
    int deletions() const { return deletions_.load(); }

private:
    // Runs on the connection's own thread.
    static GDBusMessage* answer(GDBusConnection* conn, GDBusMessage* call, gboolean incoming, gpointer data) {
        if (!incoming || g_dbus_message_get_message_type(call) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return call;
        auto* self = static_cast<RefusingKeyring*>(data);
        const std::string member = g_dbus_message_get_member(call) ? g_dbus_message_get_member(call) : "";
        GDBusMessage* reply = g_dbus_message_new_method_reply(call);
        if (member == "GetAll") {
            g_dbus_message_set_body(reply, g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
        } else if (member == "SearchItems") {
            const gchar* stored[] = {"/org/freedesktop/secrets/collection/login/1"};
            g_dbus_message_set_body(reply, g_variant_new("(@ao@ao)", g_variant_new_objv(stored, 1),
                                                         g_variant_new_objv(nullptr, 0)));
        } else if (member == "Delete") {
            ++self->deletions_;
            g_dbus_message_set_body(reply, g_variant_new("(o)", "/"));
        } else {
            g_object_unref(reply);
            reply = g_dbus_message_new_method_error(call, "org.freedesktop.DBus.Error.Failed", "Nicht möglich");
        }
        g_dbus_connection_send_message(conn, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
        g_object_unref(call);
        return nullptr;
    }

    std::atomic<int> deletions_{0};  // before the service, whose filter counts here
    kv::test::BusService service_{"de.vep.kalvorine.test.Keyring", answer, this};
};

std::size_t storedKeys() {
    auto items = runSync(SecretStore::shared().search(std::string(ClaudeAccess::keyService),
                                                      std::string(ClaudeAccess::keyAccount), true));
    return items ? items->size() : 0;
}
}  // namespace

TEST(ClaudeAccess, ApiKeySetGetReplaceAndClear) {
    kv::test::ResourceLock apiKey("api-key");
    EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey(std::nullopt)));
    EXPECT_EQ(runSync(ClaudeAccess::apiKey()), std::nullopt);

    EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey("  sk-ant-erster\n")));
    EXPECT_EQ(runSync(ClaudeAccess::apiKey()), "sk-ant-erster");

    EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey("sk-ant-zweiter")));
    EXPECT_EQ(runSync(ClaudeAccess::apiKey()), "sk-ant-zweiter");
    EXPECT_EQ(storedKeys(), 1u);
    auto items = runSync(SecretStore::shared().search(std::string(ClaudeAccess::keyService), std::nullopt, true));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().account, "anthropic");
    EXPECT_EQ(items->front().secret, "sk-ant-zweiter");

    for (std::optional<std::string> removal : {std::optional<std::string>(" \t\n"), std::optional<std::string>("")}) {
        EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey("sk-ant-dritter")));
        EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey(removal)));
        EXPECT_EQ(runSync(ClaudeAccess::apiKey()), std::nullopt);
        EXPECT_EQ(storedKeys(), 0u);
    }

    // Bytes that are not UTF-8, or nothing at all, read as no key.
    for (std::string bytes : {std::string("sk-\xff\xfe"), std::string()}) {
        ASSERT_TRUE(runSync(SecretStore::shared().store(ClaudeAccess::keyService, ClaudeAccess::keyAccount,
                                                        ClaudeAccess::keyService, bytes)));
        EXPECT_EQ(runSync(ClaudeAccess::apiKey()), std::nullopt);
    }
    EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey(std::nullopt)));
    EXPECT_EQ(storedKeys(), 0u);
}

TEST(ClaudeAccess, AKeyThatCannotBeStoredLeavesTheOldOne) {
    RefusingKeyring refusing;
    kv::test::BusNameOverride name(refusing.name());
    SecretStore keyring(std::chrono::milliseconds(5000));
    EXPECT_FALSE(runSync(ClaudeAccess::setAPIKey("sk-ant-neu", keyring)));
    EXPECT_EQ(refusing.deletions(), 0) << "the stored key was removed before the new one could be saved";
    // Removing the key does reach this keyring.
    EXPECT_TRUE(runSync(ClaudeAccess::setAPIKey(std::nullopt, keyring)));
    EXPECT_EQ(refusing.deletions(), 1);
}
