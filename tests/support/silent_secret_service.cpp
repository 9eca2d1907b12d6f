#include "support/silent_secret_service.h"

#include <gtest/gtest.h>

#include "base/random.h"

namespace kv::test {

SilentService::SilentService() {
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

SilentService::~SilentService() {
    if (conn_) {
        g_dbus_connection_close_sync(conn_, nullptr, nullptr);
        g_object_unref(conn_);
    }
}

BusNameOverride::BusNameOverride(const std::string& name) {
    g_setenv("SECRET_SERVICE_BUS_NAME", name.c_str(), TRUE);
}

BusNameOverride::~BusNameOverride() { g_unsetenv("SECRET_SERVICE_BUS_NAME"); }

}  // namespace kv::test
