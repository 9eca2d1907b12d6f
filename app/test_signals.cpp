// Signals: the sender check has to ask the bus for each sender's user while
// that sender is still connected; a one-shot sender (dbus-send) leaves about a
// millisecond after its signal. So the signal route works in a filter on the
// bus connection's own thread: it asks for the user of every connection the
// moment the bus announces it (or of a sender it did not see arrive), keeps
// the signals in arrival order until their sender's user is known, and hands
// each accepted command to the main thread in that order. Even so a sender
// can be gone before the bus answers; only the method call closes that gap.
#include "app/test_signals.h"

#include <unistd.h>

#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "app/test_command.h"
#include "base/task.h"
#include "core/log.h"

namespace kv {
namespace {

constexpr const char* kBus = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";

bool addMatch(GDBusConnection* bus, const char* rule) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kBus, kBusPath, kBus, "AddMatch", g_variant_new("(s)", rule),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (error) {
        Log::write(std::string("Testsignale nicht verfügbar: ") + error->message);
        g_error_free(error);
        return false;
    }
    return true;
}

std::string refusal(const std::string& sender, std::optional<uid_t> uid) {
    return uid ? "Testsignal ignoriert: Absender " + sender + " gehört Nutzer " + std::to_string(*uid)
               : "Testsignal ignoriert: Nutzer des Absenders " + sender + " unbekannt";
}

// The user that owns a connection on the bus; none when the bus cannot say.
CallbackAwaiter<std::optional<uid_t>> userOf(GDBusConnection* bus, const std::string& sender) {
    using Resolve = std::function<void(std::optional<uid_t>)>;
    return CallbackAwaiter<std::optional<uid_t>>([bus, sender](Resolve resolve) {
        g_dbus_connection_call(
            bus, kBus, kBusPath, kBus, "GetConnectionUnixUser", g_variant_new("(s)", sender.c_str()),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Resolve> resolve(static_cast<Resolve*>(data));
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                if (!reply) return (*resolve)(std::nullopt);
                guint32 uid = 0;
                g_variant_get(reply, "(u)", &uid);
                g_variant_unref(reply);
                (*resolve)(uid_t(uid));
            },
            new Resolve(std::move(resolve)));
    });
}

constexpr const char* kIntrospection =
    "<node><interface name='de.vep.kalvorine'>"
    "<method name='test'><arg name='command' type='s' direction='in'/></method>"
    "</interface></node>";

}  // namespace

struct TestSignalChannel::State {
    struct Sender {
        bool known = false;        // the bus has answered
        std::optional<uid_t> uid;  // unset when it could not say
        bool gone = false;
    };
    struct Pending {
        std::string sender;
        std::string text;
    };

    GDBusConnection* bus;  // not owned; the channel holds it
    Handler handler;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // main thread only

    std::mutex mutex;  // the filter runs on the bus's thread
    std::map<std::string, Sender> senders;
    std::map<guint32, std::string> asking;  // serial of the question → sender
    std::deque<Pending> queue;

    // Sends the question "which user owns this connection?" without waiting.
    void ask(const std::string& sender) {
        if (senders.contains(sender)) return;
        senders[sender];
        if (sender.empty()) {  // no bus in between: nobody to ask
            senders[sender].known = true;
            return;
        }
        GDBusMessage* call = g_dbus_message_new_method_call(kBus, kBusPath, kBus, "GetConnectionUnixUser");
        g_dbus_message_set_body(call, g_variant_new("(s)", sender.c_str()));
        guint32 serial = 0;
        if (g_dbus_connection_send_message(bus, call, G_DBUS_SEND_MESSAGE_FLAGS_NONE, &serial, nullptr))
            asking[serial] = sender;
        else
            senders[sender].known = true;
        g_object_unref(call);
    }

    void forgetIfDone(const std::string& sender) {
        auto it = senders.find(sender);
        if (it == senders.end() || !it->second.gone || !it->second.known) return;
        for (const auto& p : queue)
            if (p.sender == sender) return;
        senders.erase(it);
    }

    // Hands every signal at the front whose sender is known to the main thread.
    void drain() {
        while (!queue.empty()) {
            auto it = senders.find(queue.front().sender);
            if (it == senders.end() || !it->second.known) return;
            Pending next = std::move(queue.front());
            queue.pop_front();
            const auto uid = it->second.uid;
            if (uid && *uid == getuid()) {
                postToMain([this, weak = std::weak_ptr<bool>(alive), text = std::move(next.text)] {
                    if (auto a = weak.lock(); a && *a) handler(text);
                });
            } else {
                postToMain([line = refusal(next.sender, uid)] { Log::write(line); });
            }
            forgetIfDone(next.sender);
        }
    }

    // Runs on the bus connection's thread for every incoming message.
    GDBusMessage* filter(GDBusMessage* message) {
        std::lock_guard lock(mutex);
        switch (g_dbus_message_get_message_type(message)) {
        case G_DBUS_MESSAGE_TYPE_SIGNAL: {
            const char* interface = g_dbus_message_get_interface(message);
            const char* member = g_dbus_message_get_member(message);
            if (!interface || !member) return message;
            GVariant* body = g_dbus_message_get_body(message);
            if (g_str_equal(interface, testSignalInterface) && g_str_equal(member, testSignalMember)) {
                const char* sender = g_dbus_message_get_sender(message);
                // Anything but one string counts as the empty command.
                std::string text;
                if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
                    const char* s = nullptr;
                    g_variant_get(body, "(&s)", &s);
                    text = s;
                }
                queue.push_back({sender ? sender : "", std::move(text)});
                ask(queue.back().sender);
                drain();
                g_object_unref(message);
                return nullptr;
            }
            const char* sender = g_dbus_message_get_sender(message);
            if (sender && g_str_equal(sender, kBus) && g_str_equal(interface, kBus) &&
                g_str_equal(member, "NameOwnerChanged") && body &&
                g_variant_is_of_type(body, G_VARIANT_TYPE("(sss)"))) {
                const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
                g_variant_get(body, "(&s&s&s)", &name, &oldOwner, &newOwner);
                if (name[0] == ':') {  // unique names are the senders
                    if (newOwner[0] != '\0') {
                        ask(name);
                    } else if (auto it = senders.find(name); it != senders.end()) {
                        it->second.gone = true;
                        forgetIfDone(name);
                    }
                }
            }
            return message;
        }
        case G_DBUS_MESSAGE_TYPE_METHOD_RETURN:
        case G_DBUS_MESSAGE_TYPE_ERROR: {
            auto it = asking.find(g_dbus_message_get_reply_serial(message));
            if (it == asking.end()) return message;
            std::string sender = std::move(it->second);
            asking.erase(it);
            auto& s = senders[sender];
            s.known = true;
            GVariant* body = g_dbus_message_get_body(message);
            if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN && body &&
                g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
                guint32 uid = 0;
                g_variant_get(body, "(u)", &uid);
                s.uid = uid_t(uid);
            }
            drain();
            forgetIfDone(sender);
            g_object_unref(message);
            return nullptr;
        }
        default: return message;
        }
    }
};

// Method calls arrive on the main thread in the order the bus delivers them.
// Each one waits for the bus to name its caller's user; a command runs, and
// its call is answered, only after every call that came before it.
struct TestSignalChannel::Calls {
    struct Call {
        GDBusMethodInvocation* invocation;  // answered exactly once
        std::string text;
        bool known = false;
        std::optional<uid_t> uid;
    };

    GDBusConnection* bus;  // not owned; the channel holds it
    Handler handler;
    std::deque<std::shared_ptr<Call>> queue;
    bool open = true;

    static Task<void> take(std::shared_ptr<Calls> self, GDBusMethodInvocation* invocation, std::string text) {
        if (!self->open) {
            g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                          "Der Testkanal ist geschlossen");
            co_return;
        }
        auto call = std::make_shared<Call>(Call{invocation, std::move(text)});
        self->queue.push_back(call);
        // A caller without a bus in between (a direct connection) has no name to ask about.
        if (const char* sender = g_dbus_method_invocation_get_sender(invocation))
            call->uid = co_await userOf(self->bus, sender);
        call->known = true;
        self->drain();
    }

    void drain() {
        while (!queue.empty() && queue.front()->known) {
            auto call = std::move(queue.front());
            queue.pop_front();
            const char* sender = g_dbus_method_invocation_get_sender(call->invocation);
            if (call->uid && *call->uid == getuid()) {
                handler(call->text);
                g_dbus_method_invocation_return_value(call->invocation, nullptr);
            } else {
                Log::write(refusal(sender ? sender : "", call->uid));
                g_dbus_method_invocation_return_dbus_error(
                    call->invocation, "org.freedesktop.DBus.Error.AccessDenied",
                    "Testbefehle nimmt Kalvorine nur von seinem eigenen Nutzer an");
            }
        }
    }

    void close() {
        open = false;
        for (auto& call : queue)
            g_dbus_method_invocation_return_error_literal(call->invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                          "Der Testkanal ist geschlossen");
        queue.clear();
    }
};

TestSignalChannel::TestSignalChannel(GDBusConnection* bus, Handler handler)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), state_(std::make_shared<State>()), calls_(std::make_shared<Calls>()) {
    state_->bus = bus_;
    state_->handler = handler;
    calls_->bus = bus_;
    calls_->handler = std::move(handler);
    // The filter's own reference to the state ends when the bus has let go
    // of the filter, which may be after this object is gone.
    filter_ = g_dbus_connection_add_filter(
        bus_,
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) -> GDBusMessage* {
            if (!incoming) return message;
            return (*static_cast<std::shared_ptr<State>*>(data))->filter(message);
        },
        new std::shared_ptr<State>(state_), [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
    // AddMatch is answered once the bus routes the signals to us.
    listening_ = addMatch(bus_, "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                "member='NameOwnerChanged',path='/org/freedesktop/DBus'") &&
                 addMatch(bus_, "type='signal',interface='de.vep.kalvorine',member='test'");

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer data) {
            // The bus connection checked the arguments against the interface: one string.
            const char* text = nullptr;
            g_variant_get(parameters, "(&s)", &text);
            spawn(Calls::take(*static_cast<std::shared_ptr<Calls>*>(data), invocation, text));
        },
        nullptr, nullptr, {}};
    GError* error = nullptr;
    object_ = g_dbus_connection_register_object(
        bus_, testCommandPath, node->interfaces[0], &vtable, new std::shared_ptr<Calls>(calls_),
        [](gpointer data) { delete static_cast<std::shared_ptr<Calls>*>(data); }, &error);
    g_dbus_node_info_unref(node);
    if (!object_) {
        Log::write(std::string("Testbefehle nicht verfügbar: ") + error->message);
        g_error_free(error);
        listening_ = false;
    }
}

TestSignalChannel::~TestSignalChannel() {
    *state_->alive = false;
    if (object_) g_dbus_connection_unregister_object(bus_, object_);
    calls_->close();
    g_dbus_connection_remove_filter(bus_, filter_);
    g_object_unref(bus_);
}

void listenForTestSignals() {
    // The method must be on the connection that owns the application's name.
    GDBusConnection* bus = nullptr;
    if (GApplication* app = g_application_get_default())
        if (GDBusConnection* own = g_application_get_dbus_connection(app))
            bus = G_DBUS_CONNECTION(g_object_ref(own));
    GError* error = nullptr;
    if (!bus) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        Log::write(std::string("Testsignale nicht verfügbar: ") + (error ? error->message : "kein Sitzungsbus"));
        if (error) g_error_free(error);
        return;
    }
    new TestSignalChannel(bus, runTestCommand);  // listens until the process ends
    g_object_unref(bus);
}

}  // namespace kv
