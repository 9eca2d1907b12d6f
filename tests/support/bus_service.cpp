#include "support/bus_service.h"

#include <gtest/gtest.h>

#include "base/random.h"

namespace kv::test {

BusService::BusService(const std::string& prefix, GDBusMessageFilterFunction filter, gpointer data) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    conn_ = address ? g_dbus_connection_new_for_address_sync(
                          address,
                          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                          nullptr, nullptr, &error)
                    : nullptr;
    g_free(address);
    if (!conn_) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return;
    }
    g_dbus_connection_add_filter(conn_, filter, data, nullptr);
    name_ = prefix + secureRandomHex(4);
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

BusService::~BusService() {
    if (!conn_) return;
    g_dbus_connection_close_sync(conn_, nullptr, nullptr);
    g_object_unref(conn_);
}

}  // namespace kv::test
