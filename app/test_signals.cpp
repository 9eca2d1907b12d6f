// The sender check has to ask the bus for each sender's user while that
// sender is still connected; a one-shot sender (dbus-send) leaves about a
// millisecond after its signal. So the channel works in a filter on the bus
// connection's own thread: it asks for the user of every connection the
// moment the bus announces it (or of a sender it did not see arrive), keeps
// the signals in arrival order until their sender's user is known, and hands
// each accepted command to the main thread in that order.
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
                postToMain([line = uid ? "Testsignal ignoriert: Absender " + next.sender + " gehört Nutzer " +
                                             std::to_string(*uid)
                                       : "Testsignal ignoriert: Nutzer des Absenders " + next.sender + " unbekannt"] {
                    Log::write(line);
                });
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

TestSignalChannel::TestSignalChannel(GDBusConnection* bus, Handler handler)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), state_(std::make_shared<State>()) {
    state_->bus = bus_;
    state_->handler = std::move(handler);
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
}

TestSignalChannel::~TestSignalChannel() {
    *state_->alive = false;
    g_dbus_connection_remove_filter(bus_, filter_);
    g_object_unref(bus_);
}

void listenForTestSignals() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        Log::write(std::string("Testsignale nicht verfügbar: ") + (error ? error->message : "kein Sitzungsbus"));
        if (error) g_error_free(error);
        return;
    }
    new TestSignalChannel(bus, runTestCommand);  // listens until the process ends
    g_object_unref(bus);
}

}  // namespace kv
