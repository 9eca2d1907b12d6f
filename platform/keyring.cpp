/*
 * Stores, finds and deletes password items through libsecret, with gioCall turning each
 * asynchronous call into a value a coroutine can await. The public methods share one pattern: set
 * up a Deadline, connect() to the service, build an Attributes table and, apart from add(), look
 * up items with search() before acting on them. The Deadline's cancellable goes into each step, so
 * one time limit spans the whole call. Errors are cleared where they arise and come back as null,
 * false, std::nullopt or KeyringStatus::failed: callers learn that a step failed, but not why.
 */
#include "platform/keyring.h"

#include <libsecret/secret.h>

#include <cstring>
#include <map>

#include "platform/gio_call.h"

namespace kv {
namespace {

// Items are written and searched under this schema. With SECRET_SCHEMA_NONE libsecret matches the
// schema name as well as the attributes, so changing the name would hide the items already stored.
// The null entry ends the attribute list; libsecret rejects a key that is not listed here.
const SecretSchema itemSchema = {
    "de.vep.kalvorine.Passwort",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"comment", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// An attribute table for libsecret that owns copies of its strings.
class Attributes {
public:
    // The values are borrowed only while the constructor runs; the table owns copies and frees
    // them through the two g_free hooks. A value that is not text is still inserted, cut by
    // c_str() at its first zero byte: "a", zero, "b" would go in as "a" and could match a
    // different item. So valid() must be checked before the table goes to libsecret.
    Attributes(std::initializer_list<std::pair<const char*, const std::string*>> pairs)
        : table_(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)) {
        for (auto& [key, value] : pairs) {
            valid_ &= isText(*value);
            g_hash_table_insert(table_, g_strdup(key), g_strdup(value->c_str()));
        }
    }
    ~Attributes() { g_hash_table_unref(table_); }
    // A copy would unref the same table a second time.
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* get() const { return table_; }
    // libsecret refuses other values without ever answering the call.
    bool valid() const { return valid_; }

    // An empty string passes, so an item can be stored with an empty comment.
    static bool isText(const std::string& s) {
        return s.find('\0') == std::string::npos && g_utf8_validate(s.data(), gssize(s.size()), nullptr);
    }

private:
    GHashTable* table_;
    bool valid_ = true;
};

// The table still owns the string found, so it is copied out before the caller drops the table. A
// missing key reads as "", the same as an empty value.
std::string attribute(GHashTable* table, const char* key) {
    auto* value = static_cast<const char*>(g_hash_table_lookup(table, key));
    return value ? value : "";
}

using ItemList = std::vector<GRef<SecretItem>>;

class SecretServiceKeyring final : public Keyring {
public:
    explicit SecretServiceKeyring(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    Task<std::optional<std::vector<KeyringItem>>> list() override {
        Deadline deadline(timeout_);
        auto service = co_await connect(deadline);
        if (!service) co_return std::nullopt;
        // With no attributes the search matches on the schema name alone, which finds the
        // program's items whatever their service and account. There is no value that could be
        // invalid, so valid() is not asked.
        Attributes none({});
        auto items = co_await search(service.get(), none, SECRET_SEARCH_ALL, deadline);
        if (!items) co_return std::nullopt;
        std::vector<KeyringItem> out;
        for (auto& item : *items) {
            // A locked item may show hashed attributes; only unlocked ones count.
            if (secret_item_get_locked(item.get())) continue;
            // Both getters hand over something to release: a reference to the table and a newly
            // allocated label. They are freed only after push_back has copied the strings.
            GHashTable* attrs = secret_item_get_attributes(item.get());
            gchar* label = secret_item_get_label(item.get());
            out.push_back({attribute(attrs, "service"), attribute(attrs, "account"), label ? label : "",
                           attribute(attrs, "comment")});
            g_free(label);
            g_hash_table_unref(attrs);
        }
        co_return out;
    }

    Task<std::optional<std::string>> read(std::string service, std::string account) override {
        Deadline deadline(timeout_);
        auto connection = co_await connect(deadline);
        if (!connection) co_return std::nullopt;
        Attributes match({{"service", &service}, {"account", &account}});
        if (!match.valid()) co_return std::nullopt;
        // Without SECRET_SEARCH_ALL libsecret returns at most one match, and since the flags do
        // not ask for secrets either, the item comes without its secret; that takes the separate
        // load below.
        auto items = co_await search(connection.get(), match, SECRET_SEARCH_NONE, deadline);
        if (!items || items->empty()) co_return std::nullopt;
        SecretItem* item = items->front().get();
        if (secret_item_get_locked(item)) co_return std::nullopt;
        bool loaded = co_await gioCall<bool>(deadline.cancellable(),
            [&](GAsyncReadyCallback cb, gpointer data) {
                secret_item_load_secret(item, deadline.cancellable(), cb, data);
            },
            [](GObject* source, GAsyncResult* result) {
                GError* error = nullptr;
                bool ok = secret_item_load_secret_finish(SECRET_ITEM(source), result, &error);
                g_clear_error(&error);
                return ok;
            });
        if (!loaded) co_return std::nullopt;
        SecretValue* value = secret_item_get_secret(item);
        if (!value) co_return std::nullopt;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        // Built from pointer and length, so a secret with a zero byte inside stays whole. The copy
        // has to be made before the unref, which may free the bytes.
        std::string secret(bytes, length);
        secret_value_unref(value);
        co_return secret;
    }

    // Works through the matches one at a time, secret first and attributes second, and stops at
    // the first failure without undoing anything. With three matches of which the second is
    // locked, the first has the new secret, the third is untouched and the answer is failed.
    Task<KeyringStatus> update(std::string service, std::string account, std::string secret,
                               std::string comment) override {
        Deadline deadline(timeout_);
        auto connection = co_await connect(deadline);
        if (!connection) co_return KeyringStatus::failed;
        Attributes match({{"service", &service}, {"account", &account}});
        // Setting attributes replaces the item's whole set, so service and account are repeated
        // beside the comment; without them later searches would miss the item. Checking this table
        // covers match as well, which holds the same two strings.
        Attributes changed({{"service", &service}, {"account", &account}, {"comment", &comment}});
        if (!changed.valid()) co_return KeyringStatus::failed;
        auto items = co_await search(connection.get(), match, SECRET_SEARCH_ALL, deadline);
        if (!items) co_return KeyringStatus::failed;
        if (items->empty()) co_return KeyringStatus::notFound;
        // Items that share service and account (made by another program, say)
        // all get the new secret, so every reader sees the same one.
        for (auto& item : *items) {
            if (secret_item_get_locked(item.get())) co_return KeyringStatus::failed;
            SecretValue* value = secret_value_new(secret.data(), gssize(secret.size()), "text/plain");
            bool ok = co_await gioCall<bool>(deadline.cancellable(),
                [&](GAsyncReadyCallback cb, gpointer data) {
                    secret_item_set_secret(item.get(), value, deadline.cancellable(), cb, data);
                },
                [](GObject* source, GAsyncResult* result) {
                    GError* error = nullptr;
                    bool done = secret_item_set_secret_finish(SECRET_ITEM(source), result, &error);
                    g_clear_error(&error);
                    return done;
                });
            // The value is needed until the asynchronous call has finished. It is released before
            // ok is looked at, so the early return on failure does not leak it.
            secret_value_unref(value);
            if (!ok) co_return KeyringStatus::failed;
            ok = co_await gioCall<bool>(deadline.cancellable(),
                [&](GAsyncReadyCallback cb, gpointer data) {
                    secret_item_set_attributes(item.get(), &itemSchema, changed.get(), deadline.cancellable(),
                                               cb, data);
                },
                [](GObject* source, GAsyncResult* result) {
                    GError* error = nullptr;
                    bool done = secret_item_set_attributes_finish(SECRET_ITEM(source), result, &error);
                    g_clear_error(&error);
                    return done;
                });
            if (!ok) co_return KeyringStatus::failed;
        }
        co_return KeyringStatus::ok;
    }

    Task<bool> add(std::string service, std::string account, std::string secret, std::string label,
                   std::string comment) override {
        Deadline deadline(timeout_);
        auto connection = co_await connect(deadline);
        if (!connection) co_return false;
        SecretService* raw = connection.get();
        auto collection = co_await gioCall<GRef<SecretCollection>>(deadline.cancellable(),
            [&](GAsyncReadyCallback cb, gpointer data) {
                secret_collection_for_alias(raw, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                            deadline.cancellable(), cb, data);
            },
            [](GObject*, GAsyncResult* result) {
                GError* error = nullptr;
                // Null stands for an error as well as for a missing default collection; add()
                // treats both as failure.
                GRef<SecretCollection> c(secret_collection_for_alias_finish(result, &error));
                g_clear_error(&error);
                return c;
            });
        // No default collection, or a locked one: creating or unlocking would
        // ask the user in a prompt the program did not open; fail instead.
        if (!collection || secret_collection_get_locked(collection.get())) co_return false;
        Attributes attrs({{"service", &service}, {"account", &account}, {"comment", &comment}});
        // The label is not an attribute, so valid() says nothing about it; it goes to libsecret as
        // a C string too and needs the same test.
        if (!attrs.valid() || !Attributes::isText(label)) co_return false;
        SecretValue* value = secret_value_new(secret.data(), gssize(secret.size()), "text/plain");
        auto item = co_await gioCall<GRef<SecretItem>>(deadline.cancellable(),
            [&](GAsyncReadyCallback cb, gpointer data) {
                // SECRET_ITEM_CREATE_NONE does not replace an item with the same attributes, so
                // this call is no substitute for update(). Where service and account occur more
                // than once, update() and remove() act on all the matches.
                secret_item_create(collection.get(), &itemSchema, attrs.get(), label.c_str(), value,
                                   SECRET_ITEM_CREATE_NONE, deadline.cancellable(), cb, data);
            },
            [](GObject*, GAsyncResult* result) {
                GError* error = nullptr;
                GRef<SecretItem> created(secret_item_create_finish(result, &error));
                g_clear_error(&error);
                return created;
            });
        secret_value_unref(value);
        co_return bool(item);
    }

    Task<bool> remove(std::string service, std::string account) override {
        Deadline deadline(timeout_);
        auto connection = co_await connect(deadline);
        if (!connection) co_return false;
        Attributes match({{"service", &service}, {"account", &account}});
        if (!match.valid()) co_return false;
        auto items = co_await search(connection.get(), match, SECRET_SEARCH_ALL, deadline);
        if (!items) co_return false;
        // Starts as true, so finding no match counts as success. A failed delete turns it false
        // for good, but the loop goes on: with three matches and one failure the other two are
        // still tried.
        bool all = true;
        for (auto& item : *items) {
            SecretItem* raw = item.get();
            all &= co_await gioCall<bool>(deadline.cancellable(),
                [&](GAsyncReadyCallback cb, gpointer data) {
                    secret_item_delete(raw, deadline.cancellable(), cb, data);
                },
                [](GObject* source, GAsyncResult* result) {
                    GError* error = nullptr;
                    bool done = secret_item_delete_finish(SECRET_ITEM(source), result, &error);
                    g_clear_error(&error);
                    return done;
                });
        }
        co_return all;
    }

private:
    // The finish function gives a reference that GRef takes over, or null on any error, a
    // cancelled call included. Each public method tests for null before it goes on.
    Task<GRef<SecretService>> connect(Deadline& deadline) {
        co_return co_await gioCall<GRef<SecretService>>(deadline.cancellable(),
            [&](GAsyncReadyCallback cb, gpointer data) {
                secret_service_get(SECRET_SERVICE_NONE, deadline.cancellable(), cb, data);
            },
            [](GObject*, GAsyncResult* result) {
                GError* error = nullptr;
                GRef<SecretService> service(secret_service_get_finish(result, &error));
                g_clear_error(&error);
                return service;
            });
    }

    // Keeps a failed search (std::nullopt) apart from one without matches (an empty list);
    // update() reports the first as failed and the second as notFound. No caller passes the flag
    // for unlocking, so locked items can be among the results.
    Task<std::optional<ItemList>> search(SecretService* service, const Attributes& match, SecretSearchFlags flags,
                                         Deadline& deadline) {
        co_return co_await gioCall<std::optional<ItemList>>(deadline.cancellable(),
            [&](GAsyncReadyCallback cb, gpointer data) {
                secret_service_search(service, &itemSchema, match.get(), flags, deadline.cancellable(), cb, data);
            },
            [](GObject* source, GAsyncResult* result) -> std::optional<ItemList> {
                GError* error = nullptr;
                GList* found = secret_service_search_finish(SECRET_SERVICE(source), result, &error);
                // No match is a null GList, which looks just like a failure; only error tells the
                // two apart.
                if (error) {
                    g_error_free(error);
                    return std::nullopt;
                }
                ItemList items;
                for (GList* l = found; l; l = l->next) items.emplace_back(SECRET_ITEM(l->data));
                g_list_free(found);  // the references now belong to items
                return items;
            });
    }

    std::chrono::milliseconds timeout_;
};

}  // namespace

// The time-out counts for each method call on its own, since each one builds a new Deadline from
// it.
std::shared_ptr<Keyring> Keyring::secretService(std::chrono::milliseconds timeout) {
    return std::make_shared<SecretServiceKeyring>(timeout);
}

}  // namespace kv
