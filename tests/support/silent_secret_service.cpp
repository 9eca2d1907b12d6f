/*
 * Puts a message filter on a bus connection that drops incoming method calls, and sets the
 * environment variable naming the keyring's bus name.
 */
#include "support/silent_secret_service.h"

namespace kv::test {

namespace {
GDBusMessage* swallowCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        // The filter owns the message, so dropping it means releasing it and returning null.
        g_object_unref(message);
        return nullptr;
    }
    return message;
}
}  // namespace

SilentService::SilentService() : BusService("de.vep.kalvorine.test.Silent", swallowCalls, nullptr) {}

BusNameOverride::BusNameOverride(const std::string& name) {
    g_setenv("SECRET_SERVICE_BUS_NAME", name.c_str(), TRUE);
}

BusNameOverride::~BusNameOverride() { g_unsetenv("SECRET_SERVICE_BUS_NAME"); }

}  // namespace kv::test
