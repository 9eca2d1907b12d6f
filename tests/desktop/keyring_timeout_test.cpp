// A Secret Service that takes calls and never answers (as one waiting for
// an unlock prompt would) must not hold the program: calls fail at their
// time-out and the store reports failure.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/passwords.h"
#include "platform/keyring.h"

using namespace kv;
using namespace std::chrono_literals;

namespace {

constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
</node>)";

// Owns a bus name of its own on the session bus and keeps every call unanswered.
class SilentSecretService {
public:
    const char* name = "de.vep.kalvorine.test.StummerSchluesselbund";

    SilentSecretService() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        node_ = g_dbus_node_info_new_for_xml(introspection, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               GDBusMethodInvocation* invocation, gpointer data) {
                static_cast<SilentSecretService*>(data)->pending_.push_back(invocation);
            },
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
               gpointer) -> GVariant* { return g_variant_new_objv(nullptr, 0); },
            nullptr,
            {},
        };
        registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/secrets", node_->interfaces[0],
                                                          &vtable, this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }
    ~SilentSecretService() {
        for (auto* invocation : pending_)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "Ende");
        g_dbus_connection_unregister_object(bus_, registration_);
        g_dbus_node_info_unref(node_);
        g_object_unref(bus_);
    }
    std::size_t unanswered() const { return pending_.size(); }

private:
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint registration_ = 0;
    std::vector<GDBusMethodInvocation*> pending_;
};

// Runs in a fresh child process: libsecret reads the service's bus name once.
void silentServiceChild() {
    SilentSecretService service;
    g_setenv("SECRET_SERVICE_BUS_NAME", service.name, TRUE);
    auto keyring = Keyring::secretService(300ms);
    Passwords store(keyring, nullptr);
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "unexpected: %s\n", what);
            ++failures;
        }
    };
    check(!runSync(store.save("stumm.test", "ute", "Kv-silent-1", "")), "save succeeded");
    check(store.entries.get().empty(), "entries listed");
    check(!runSync(store.password({"stumm.test", "ute", ""})), "password read");
    check(!runSync(keyring->list()), "list answered");
    check(!runSync(keyring->add("kalvorine:stumm.test", "ute", "Kv-silent-2", "Kalvorine – stumm.test", "")),
          "add succeeded");
    check(!runSync(keyring->remove("kalvorine:stumm.test", "ute")), "remove succeeded");
    check(service.unanswered() >= 1, "the calls never reached the silent service");
    std::exit(failures == 0 ? 0 : 1);
}

TEST(KeyringTimeout, SilentServiceMakesEveryCallFail) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(silentServiceChild(), testing::ExitedWithCode(0), "");
}

}  // namespace
