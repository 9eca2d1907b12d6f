// The desktop services of the sheets: the default browser and showing a
// downloaded file in the file manager, or else its folder.
#include <gtest/gtest.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <atomic>
#include <mutex>

#include "support/resource_lock.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "ui/sheets/default_browser.h"
#include "ui/sheets/file_reveal.h"

using namespace kv;

namespace {

std::string defaultFor(const char* type) {
    GAppInfo* info = g_app_info_get_default_for_type(type, FALSE);
    if (!info) return "";
    std::string id = g_app_info_get_id(info) ? g_app_info_get_id(info) : "";
    g_object_unref(info);
    return id;
}

// Undoes a test's desktop associations at its end, also when it fails: the
// entries start this test program, so no other test of the session may use them.
struct Associations {
    // The associations of the session are one file that each change reads and
    // writes whole: tests that change them take turns, or one loses the
    // other's change.
    static constexpr const char* lock = "desktop-associations";
    std::vector<const char*> types;
    std::vector<std::filesystem::path> files;
    ~Associations() {
        for (const char* t : types) g_app_info_reset_type_associations(t);
        for (const auto& f : files) std::filesystem::remove(f);
    }
};

TEST(DefaultBrowser, DesktopEntryWrittenWhenMissingAndMadeTheWebHandler) {
    test::ResourceLock lock(Associations::lock);
    Associations undo{{"x-scheme-handler/http", "x-scheme-handler/https"}, {DefaultBrowser::desktopFile()}};
    std::filesystem::remove(DefaultBrowser::desktopFile());
    ASSERT_TRUE(DefaultBrowser::makeDefault());
    EXPECT_EQ(defaultFor("x-scheme-handler/http"), DefaultBrowser::desktopID);
    EXPECT_EQ(defaultFor("x-scheme-handler/https"), DefaultBrowser::desktopID);

    const std::string entry = test::readFile(DefaultBrowser::desktopFile());
    EXPECT_NE(entry.find("\nExec=" + DefaultBrowser::execArgument(DefaultBrowser::programPath()) + " %U\n"),
              std::string::npos);
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/http;x-scheme-handler/https;\n"), std::string::npos);
    // Opening a CSV file elsewhere must never start an import of passwords.
    EXPECT_EQ(entry.find("csv"), std::string::npos);
    EXPECT_EQ(defaultFor("text/csv"), "");

    // An entry that is there already is left as it is; asking twice is harmless.
    test::writeFile(DefaultBrowser::desktopFile(), entry + "X-Eigenes=1\n");
    EXPECT_TRUE(DefaultBrowser::makeDefault());
    EXPECT_NE(test::readFile(DefaultBrowser::desktopFile()).find("X-Eigenes=1"), std::string::npos);
}

TEST(DefaultBrowser, ExecLineQuoting) {
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/kalvorine", "/usr/bin/kalvorine"},
        {"/opt/Mein Programm/kalvorine", "\"/opt/Mein Programm/kalvorine\""},
        {"/opt/a$b/\"k\"", "\"/opt/a\\$b/\\\"k\\\"\""},
        {"/opt/100%/k", "/opt/100%%/k"},
        {"/opt/a\\b", "\"/opt/a\\\\b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultBrowser::execArgument(c.path), c.exec) << c.path;
    // The value escapes the backslash once more: GLib reads it back to the path.
    const std::string entry = DefaultBrowser::desktopEntry("/opt/a\\b c/k");
    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(file, entry.c_str(), entry.size(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gint argc = 0;
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr));
    EXPECT_STREQ(argv[0], "/opt/a\\b c/k");
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(file);
}

// A stand-in file manager on the session bus that records what it was asked to show.
class FileManagerStandIn {
public:
    FileManagerStandIn() {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        conn_ = g_dbus_connection_new_for_address_sync(
            address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        g_dbus_connection_add_filter(conn_, filter, this, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }
    ~FileManagerStandIn() {
        g_dbus_connection_close_sync(conn_, nullptr, nullptr);
        g_object_unref(conn_);
    }
    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    static GDBusMessage* filter(GDBusConnection* conn, GDBusMessage* msg, gboolean incoming, gpointer data) {
        auto* self = static_cast<FileManagerStandIn*>(data);
        if (!incoming || g_dbus_message_get_message_type(msg) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            g_strcmp0(g_dbus_message_get_member(msg), "ShowItems") != 0)
            return msg;
        GVariant* body = g_dbus_message_get_body(msg);
        if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(ass)"))) {
            GVariantIter* uris = nullptr;
            const gchar* startup = nullptr;
            g_variant_get(body, "(as&s)", &uris, &startup);
            const gchar* uri = nullptr;
            std::lock_guard lock(self->mutex_);
            while (g_variant_iter_loop(uris, "&s", &uri)) self->shown_.push_back(uri);
            g_variant_iter_free(uris);
        }
        GDBusMessage* reply = g_dbus_message_new_method_reply(msg);
        g_dbus_connection_send_message(conn, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
        g_object_unref(msg);
        return nullptr;
    }

    GDBusConnection* conn_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> shown_;
};

TEST(FileReveal, TheFileManagerShowsTheFile) {
    test::ResourceLock lock("file-manager");
    FileManagerStandIn fileManager;
    test::TempDir dir;
    const auto file = dir.path() / "Bericht 1.pdf";
    test::writeFile(file, "%PDF");
    EXPECT_TRUE(runSync(FileReveal::reveal(file)));
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    EXPECT_EQ(fileManager.shown(), std::vector<std::string>{uri});
    g_free(uri);
}

TEST(FileReveal, WithoutAFileManagerTheFolderOpens) {
    test::ResourceLock lock("file-manager");
    test::ResourceLock associations(Associations::lock);
    // A folder handler of our own that notes what it was given.
    test::TempDir dir;
    const auto note = dir.path() / "geoeffnet.txt";
    const auto script = dir.path() / "ordner-oeffnen";
    test::writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + note.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto apps = std::filesystem::path(g_get_user_data_dir()) / "applications";
    std::filesystem::create_directories(apps);
    Associations undo{{"inode/directory"}, {apps / "kv-test-ordner.desktop"}};
    test::writeFile(apps / "kv-test-ordner.desktop", "[Desktop Entry]\nType=Application\nName=Ordner\nExec=" +
                                                         script.string() + " %u\nMimeType=inode/directory;\n");
    GDesktopAppInfo* handler = g_desktop_app_info_new_from_filename((apps / "kv-test-ordner.desktop").c_str());
    ASSERT_TRUE(handler);
    GAppInfo* folderHandler = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // GLib notices the new entry when its folder monitor fires.
        GDesktopAppInfo* found = g_desktop_app_info_new("kv-test-ordner.desktop");
        if (!found) return false;
        folderHandler = G_APP_INFO(found);
        return true;
    }));
    ASSERT_TRUE(g_app_info_set_as_default_for_type(folderHandler, "inode/directory", nullptr));
    g_object_unref(folderHandler);
    g_object_unref(handler);

    const auto file = dir.path() / "datei.zip";
    test::writeFile(file, "x");
    EXPECT_TRUE(runSync(FileReveal::reveal(file)));
    // The handler runs in a process of its own; look for its note now and then.
    guint ticker = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return std::filesystem::exists(note) && !test::readFile(note).empty(); }));
    g_source_remove(ticker);
    EXPECT_EQ(test::readFile(note), dir.path().string());  // GLib hands a local folder over as its path
}

}  // namespace
