/*
 * Reads and writes secrets in the desktop keyring through libsecret's asynchronous calls, each
 * turned into an awaitable with a time limit. A public method first refuses arguments libsecret
 * would not take, then gets the shared connection from service(), builds an attribute table and
 * awaits one or more BoundedCall runs. Each run pairs a start function, which begins the libsecret
 * call, with a finish function, which collects and releases its result. Whichever comes first, the
 * answer or the timer, settles the call; a failure or time-out becomes false, std::nullopt or
 * UpdateResult::failed. The connection is opened on first need and then kept in service_.
 */
#include "platform/secret_store.h"

// The search for item paths (in libsecret's "unstable" part, unchanged for
// years) lets a listing skip an item that vanishes while it is read.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <functional>
#include <memory>

namespace kv {
namespace {

// With SECRET_SCHEMA_NONE libsecret also matches on the schema's name, so even an empty attribute
// table finds only items stored under this schema. The entry with the null name ends the attribute
// list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "de.vep.kalvorine.Secret",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"comment", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &s;
}

struct HashTableDeleter {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// Builds the table used both for storing and for matching. An unset argument adds no key and so
// matches any value, while an empty string adds a key with an empty value: service "mail" with no
// account gives just {service: mail}.
Attributes attributes(const std::optional<std::string>& service,
                      const std::optional<std::string>& account,
                      const std::optional<std::string>& comment = std::nullopt) {
    // The table frees its keys and values with g_free, so even the literal keys must be inserted
    // as g_strdup copies.
    Attributes t(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    if (service) g_hash_table_insert(t.get(), g_strdup("service"), g_strdup(service->c_str()));
    if (account) g_hash_table_insert(t.get(), g_strdup("account"), g_strdup(account->c_str()));
    if (comment) g_hash_table_insert(t.get(), g_strdup("comment"), g_strdup(comment->c_str()));
    return t;
}

// libsecret refuses attribute values that are not UTF-8 text without ever
// answering the call; such values fail at once instead.
bool isAttributeText(const std::optional<std::string>& value) {
    // An unset value passes, since it never reaches the table. A zero byte must be refused because
    // attributes() copies through c_str(): "ab\0cd" would be cut to "ab" and name a different
    // item.
    return !value || (value->find('\0') == std::string::npos &&
                      g_utf8_validate(value->data(), gssize(value->size()), nullptr));
}

// Copies the text, as the table owns the looked-up string and the caller drops the table soon
// after. A missing key gives an empty string.
std::string attribute(GHashTable* attrs, const char* key) {
    auto* value = static_cast<const char*>(g_hash_table_lookup(attrs, key));
    return value ? value : "";
}

// Takes over the caller's reference to value and releases it, so the caller must not use value
// afterwards. A null value gives std::nullopt, which keeps "no secret" apart from a secret of zero
// length.
std::optional<std::string> valueBytes(SecretValue* value) {
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    // The length is passed explicitly so that zero bytes inside a secret survive. The copy must be
    // made before the unref below, because data belongs to value.
    std::string bytes(data ? data : "", data ? length : 0);
    secret_value_unref(value);
    return bytes;
}

// One asynchronous libsecret call, bounded by a time-out. start() begins the
// call with the cancellable and the ready callback; finish() turns its result
// into a value (it must always run, to release what the call returns). After
// the time-out the call is cancelled and the result is std::nullopt; a late
// answer is finished and dropped.
template <class T>
class BoundedCall {
public:
    using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;
    using Finish = std::function<std::optional<T>(GObject*, GAsyncResult*)>;

    // An awaitable; start() runs when it is awaited.
    static CallbackAwaiter<std::optional<T>> run(std::chrono::milliseconds timeout, Start start,
                                                 Finish finish) {
        // The call object is shared: the timer and the pending libsecret call each hold a
        // reference, so it outlives the awaiting coroutine when an answer comes late.
        auto call = std::make_shared<BoundedCall>();
        call->finish_ = std::move(finish);
        call->start_ = std::move(start);
        return CallbackAwaiter<std::optional<T>>([call, timeout](std::function<void(std::optional<T>)> resolve) {
            call->resolve_ = std::move(resolve);
            // The timer gets a heap-allocated shared_ptr, because a C callback carries only a
            // plain pointer. GLib calls release() when the source goes away, whether it fired or
            // was removed.
            call->timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(timeout.count()), onTimeout,
                                              new std::shared_ptr<BoundedCall>(call), release);
            // This second heap-allocated shared_ptr belongs to onReady(), which deletes it; it has
            // no destroy function as the timer's has.
            call->start_(call->cancellable_, onReady, new std::shared_ptr<BoundedCall>(call));
            call->start_ = nullptr;  // it may hold references into the caller's frame
        });
    }

    BoundedCall() : cancellable_(g_cancellable_new()) {}
    ~BoundedCall() { g_object_unref(cancellable_); }

private:
    static void release(gpointer data) { delete static_cast<std::shared_ptr<BoundedCall>*>(data); }

    // Runs when the time limit passes before the answer. The call object stays alive afterwards
    // until onReady() has run for the cancelled operation.
    static gboolean onTimeout(gpointer data) {
        auto& call = *static_cast<std::shared_ptr<BoundedCall>*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so its id is cleared for onReady() not to
        // remove it a second time.
        call->timer_ = 0;
        std::optional<T> none;
        // Settling comes before cancelling, so the outcome is already fixed as std::nullopt when
        // the cancelled call reports back.
        call->settle(std::move(none));
        g_cancellable_cancel(call->cancellable_);
        return G_SOURCE_REMOVE;
    }

    // Runs once libsecret has an answer, an error or a cancellation to report.
    static void onReady(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<BoundedCall>> holder(static_cast<std::shared_ptr<BoundedCall>*>(data));
        auto call = *holder;
        // Runs even after a time-out, since only the finish function releases what the call
        // returned; settle() then ignores the value.
        auto value = call->finish_(source, result);
        if (call->timer_) {
            g_source_remove(call->timer_);  // releases the timer's reference
            call->timer_ = 0;
        }
        call->settle(std::move(value));
    }

    // Passes on the first outcome and ignores later ones. The flag is set before resolve_ runs,
    // because resolving may resume the waiting coroutine.
    void settle(std::optional<T>&& value) {
        if (settled_) return;
        settled_ = true;
        resolve_(std::move(value));
    }

    GCancellable* cancellable_;
    // Source id of the running timer; 0 when it has fired or been removed.
    guint timer_ = 0;
    bool settled_ = false;
    std::function<void(std::optional<T>)> resolve_;
    Start start_;
    // May run after a time-out has let the caller's coroutine go on and end, so finish functions
    // capture by value, unlike the start functions with their [&].
    Finish finish_;
};

// An item's attributes and label; its secret is not read here.
SecretStore::Item describe(SecretItem* item) {
    // libsecret hands out a new reference to the attribute table and a newly allocated label, so
    // both are released here once copied. The secret member stays unset.
    SecretStore::Item out;
    if (GHashTable* a = secret_item_get_attributes(item)) {
        out.service = attribute(a, "service");
        out.account = attribute(a, "account");
        out.comment = attribute(a, "comment");
        g_hash_table_unref(a);
    }
    if (gchar* label = secret_item_get_label(item)) {
        out.label = label;
        g_free(label);
    }
    return out;
}

// Drops an error; true when there was one.
bool failed(GError* error) {
    // Frees the error, so callers test it first in a condition and must not read it afterwards.
    if (!error) return false;
    g_error_free(error);
    return true;
}

}  // namespace

SecretStore& SecretStore::shared() {
    // Never deleted, so the destructor does not run at process exit and the reference stays usable
    // in other objects' destructors.
    static SecretStore* store = new SecretStore();
    return *store;
}

SecretStore::SecretStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

SecretStore::~SecretStore() {
    if (service_) g_object_unref(service_);
}

// Returns a borrowed pointer that callers must not unref, or nullptr when opening failed. A
// failure is not remembered, so the next call tries again.
Task<SecretService*> SecretStore::service() {
    if (service_) co_return service_;
    auto opened = co_await BoundedCall<SecretService*>::run(
        timeout_,
        [](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            // The null bus name selects libsecret's default service name.
            secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, cancellable, ready, data);
        },
        [](GObject*, GAsyncResult* result) -> std::optional<SecretService*> {
            GError* error = nullptr;
            SecretService* s = secret_service_open_finish(result, &error);
            if (failed(error) || !s) return std::nullopt;
            return s;
        });
    if (!opened) co_return nullptr;
    // Two calls can both find service_ empty and both open a connection while suspended. The first
    // to finish is kept, since its pointer may already be in use; the second is dropped in favour
    // of it.
    if (service_) {
        g_object_unref(*opened);  // another call opened it meanwhile
    } else {
        service_ = *opened;
    }
    co_return service_;
}

// Parameters are taken by value so that they live in the coroutine's frame across each co_await,
// where the start function reads them by reference. False does not prove that nothing was stored:
// a call that timed out may still have reached the keyring.
Task<bool> SecretStore::store(std::string service, std::string account, std::string label,
                              std::string secret, std::optional<std::string> comment) {
    if (!isAttributeText(service) || !isAttributeText(account) || !isAttributeText(comment) ||
        !isAttributeText(label))
        co_return false;
    SecretService* svc = co_await this->service();
    if (!svc) co_return false;
    auto attrs = attributes(service, account, comment);
    auto stored = co_await BoundedCall<bool>::run(
        timeout_,
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            // The size is given explicitly, so a secret may contain zero bytes.
            SecretValue* value = secret_value_new(secret.data(), gssize(secret.size()), "text/plain");
            secret_service_store(svc, schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                 value, cancellable, ready, data);
            // Drops only the reference made here; the running call keeps its own.
            secret_value_unref(value);
        },
        [svc](GObject*, GAsyncResult* result) -> std::optional<bool> {
            GError* error = nullptr;
            gboolean ok = secret_service_store_finish(svc, result, &error);
            return !failed(error) && ok;
        });
    co_return stored.value_or(false);
}

Task<std::optional<std::string>> SecretStore::lookup(std::string service, std::string account) {
    if (!isAttributeText(service) || !isAttributeText(account)) co_return std::nullopt;
    SecretService* svc = co_await this->service();
    if (!svc) co_return std::nullopt;
    // No comment is put in the table, so the item is found whatever its comment.
    auto attrs = attributes(service, account);
    // A missing item and a failed call both give std::nullopt.
    co_return co_await BoundedCall<std::string>::run(
        timeout_,
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            secret_service_lookup(svc, schema(), attrs.get(), cancellable, ready, data);
        },
        [svc](GObject*, GAsyncResult* result) -> std::optional<std::string> {
            GError* error = nullptr;
            SecretValue* value = secret_service_lookup_finish(svc, result, &error);
            if (failed(error)) {
                if (value) secret_value_unref(value);
                return std::nullopt;
            }
            // A null value without an error means no item matched. Otherwise valueBytes() takes
            // over the reference.
            return valueBytes(value);
        });
}

Task<std::optional<std::vector<SecretStore::Item>>> SecretStore::search(std::optional<std::string> service,
                                                                std::optional<std::string> account,
                                                                bool withSecrets) {
    if (!isAttributeText(service) || !isAttributeText(account)) co_return std::nullopt;
    SecretService* svc = co_await this->service();
    if (!svc) co_return std::nullopt;
    auto attrs = attributes(service, account);
    // SECRET_SEARCH_ALL asks for every match instead of just one. SECRET_SEARCH_UNLOCK may raise a
    // prompt, and the time limit covers the wait for it.
    int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
    if (withSecrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
    co_return co_await BoundedCall<std::vector<Item>>::run(
        timeout_,
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            secret_service_search(svc, schema(), attrs.get(), SecretSearchFlags(flags), cancellable,
                                  ready, data);
        },
        [svc, withSecrets](GObject*, GAsyncResult* result) -> std::optional<std::vector<Item>> {
            GError* error = nullptr;
            GList* list = secret_service_search_finish(svc, result, &error);
            if (failed(error)) {
                g_list_free_full(list, g_object_unref);
                return std::nullopt;
            }
            std::vector<Item> items;
            for (GList* l = list; l; l = l->next) {
                auto* item = SECRET_ITEM(l->data);
                Item out = describe(item);
                // An item that could not be unlocked has no loaded secret, so its field stays
                // std::nullopt while the item is still listed.
                if (withSecrets) out.secret = valueBytes(secret_item_get_secret(item));
                items.push_back(std::move(out));
            }
            g_list_free_full(list, g_object_unref);
            return items;
        });
}

// Searches without unlocking, then changes each match in two steps, secret first and comment
// second. The steps are not one transaction: if the second of two items is locked, the first
// already has its new values although the result is failed. The time limit holds per step, so two
// items take up to six limits: open, search and two steps for each item.
Task<SecretStore::UpdateResult> SecretStore::update(std::string service, std::string account,
                                                   std::string secret, std::string comment) {
    if (!isAttributeText(service) || !isAttributeText(account) || !isAttributeText(comment))
        co_return UpdateResult::failed;
    SecretService* svc = co_await this->service();
    if (!svc) co_return UpdateResult::failed;
    // Leaves the comment out, as the old one is unknown here and must not narrow the match.
    auto match = attributes(service, account);
    using ItemList = std::vector<std::shared_ptr<SecretItem>>;
    auto items = co_await BoundedCall<ItemList>::run(
        timeout_,
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            secret_service_search(svc, schema(), match.get(), SECRET_SEARCH_ALL, cancellable, ready, data);
        },
        [svc](GObject*, GAsyncResult* result) -> std::optional<ItemList> {
            GError* error = nullptr;
            GList* list = secret_service_search_finish(svc, result, &error);
            if (failed(error)) {
                g_list_free_full(list, g_object_unref);
                return std::nullopt;
            }
            ItemList found;
            for (GList* l = list; l; l = l->next)
                found.emplace_back(SECRET_ITEM(l->data), [](SecretItem* i) { g_object_unref(i); });
            // Frees only the list nodes; the item references have moved into the shared_ptrs,
            // which keep the items alive across the awaits below.
            g_list_free(list);
            return found;
        });
    if (!items) co_return UpdateResult::failed;
    if (items->empty()) co_return UpdateResult::notFound;
    // Setting attributes replaces the whole set, so service and account must be repeated beside
    // the new comment or the item would lose them.
    auto changed = attributes(service, account, comment);
    // Items that share service and account (another program's doing) all get
    // the new secret, so every reader sees the same one.
    for (const auto& item : *items) {
        SecretItem* raw = item.get();
        if (secret_item_get_locked(raw)) co_return UpdateResult::failed;
        auto secretSet = co_await BoundedCall<bool>::run(
            timeout_,
            [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
                SecretValue* value = secret_value_new(secret.data(), gssize(secret.size()), "text/plain");
                secret_item_set_secret(raw, value, cancellable, ready, data);
                secret_value_unref(value);
            },
            [](GObject* source, GAsyncResult* result) -> std::optional<bool> {
                GError* error = nullptr;
                gboolean ok = secret_item_set_secret_finish(SECRET_ITEM(source), result, &error);
                return !failed(error) && ok;
            });
        // A time-out and a refusal both end the update here, before the comment is touched.
        if (!secretSet.value_or(false)) co_return UpdateResult::failed;
        auto commentSet = co_await BoundedCall<bool>::run(
            timeout_,
            [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
                secret_item_set_attributes(raw, schema(), changed.get(), cancellable, ready, data);
            },
            [](GObject* source, GAsyncResult* result) -> std::optional<bool> {
                GError* error = nullptr;
                gboolean ok = secret_item_set_attributes_finish(SECRET_ITEM(source), result, &error);
                return !failed(error) && ok;
            });
        if (!commentSet.value_or(false)) co_return UpdateResult::failed;
    }
    co_return UpdateResult::updated;
}

// Works in two stages: one search for the object paths, then one read per path. A path whose item
// has gone fails alone instead of failing the whole list.
Task<std::optional<std::vector<SecretStore::Item>>> SecretStore::list() {
    // Taken before the connection is opened, so the check at the end measures the whole listing.
    // With a limit of 30000 ms, an item missing after 400 ms counts as deleted and the rest is
    // returned; one missing after 30000 ms makes the result std::nullopt.
    const auto started = std::chrono::steady_clock::now();
    SecretService* svc = co_await this->service();
    if (!svc) co_return std::nullopt;
    // An empty table: the schema's name alone selects the items.
    auto none = attributes(std::nullopt, std::nullopt);
    using Paths = std::vector<std::string>;
    auto paths = co_await BoundedCall<Paths>::run(
        timeout_,
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            secret_service_search_for_dbus_paths(svc, schema(), none.get(), cancellable, ready, data);
        },
        [svc](GObject*, GAsyncResult* result) -> std::optional<Paths> {
            GError* error = nullptr;
            gchar** unlocked = nullptr;
            gchar** locked = nullptr;
            gboolean ok = secret_service_search_for_dbus_paths_finish(svc, result, &unlocked, &locked, &error);
            Paths found;
            // Only unlocked paths are kept; the locked ones are fetched because the finish call
            // returns both, and then freed. Both arrays are released before the error check, so an
            // early return leaks neither.
            for (gchar** p = unlocked; p && *p; ++p) found.emplace_back(*p);
            g_strfreev(unlocked);
            g_strfreev(locked);
            if (failed(error) || !ok) return std::nullopt;
            return found;
        });
    if (!paths) co_return std::nullopt;
    // The items are read all at once: one round trip each, in parallel.
    struct Gather {
        // One slot per path, filled by index, so the result keeps the order of the paths whichever
        // read finishes first.
        std::vector<std::optional<Item>> read;
        std::size_t pending = 0;
        Waiter<bool> done;
    };
    auto gather = std::make_shared<Gather>();
    gather->read.resize(paths->size());
    // Set to the full count before the first spawn; counting up inside the loop could reach zero
    // early if a read finished at once.
    gather->pending = paths->size();
    // With no paths no read would ever signal, and the wait below would not end.
    if (gather->pending == 0) gather->done.set(true);
    for (std::size_t i = 0; i < paths->size(); ++i) {
        spawn([gather, i, svc, path = (*paths)[i], timeout = timeout_]() -> Task<void> {
            gather->read[i] = co_await BoundedCall<Item>::run(
                timeout,
                [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
                    secret_item_new_for_dbus_path(svc, path.c_str(), SECRET_ITEM_NONE, cancellable, ready, data);
                },
                [](GObject*, GAsyncResult* result) -> std::optional<Item> {
                    GError* error = nullptr;
                    SecretItem* found = secret_item_new_for_dbus_path_finish(result, &error);
                    if (failed(error) || !found) {
                        if (found) g_object_unref(found);
                        return std::nullopt;
                    }
                    Item out = describe(found);
                    g_object_unref(found);
                    return out;
                });
            // A failed or timed-out read counts down too, leaving its slot empty, so the last one
            // to finish wakes list().
            if (--gather->pending == 0) gather->done.set(true);
        });
    }
    co_await gather->done.wait();
    std::vector<Item> items;
    bool missing = false;
    for (auto& item : gather->read) {
        if (item)
            items.push_back(std::move(*item));
        else
            missing = true;  // deleted meanwhile: left out
    }
    // Items that did not come in time mean the keyring stopped answering.
    if (missing && std::chrono::steady_clock::now() - started >= timeout_) co_return std::nullopt;
    co_return items;
}

// With both arguments unset the table is empty and every item under the schema matches, so this
// removes them all.
Task<bool> SecretStore::clear(std::optional<std::string> service, std::optional<std::string> account) {
    if (!isAttributeText(service) || !isAttributeText(account)) co_return false;
    SecretService* svc = co_await this->service();
    if (!svc) co_return false;
    auto attrs = attributes(service, account);
    auto cleared = co_await BoundedCall<bool>::run(
        timeout_,
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            secret_service_clear(svc, schema(), attrs.get(), cancellable, ready, data);
        },
        [svc](GObject*, GAsyncResult* result) -> std::optional<bool> {
            GError* error = nullptr;
            secret_service_clear_finish(svc, result, &error);  // false without error: nothing matched
            // Only an error counts as failure, so clearing something that does not exist succeeds.
            return !failed(error);
        });
    // A time-out leaves cleared empty and is reported as false.
    co_return cleared.value_or(false);
}

}  // namespace kv
