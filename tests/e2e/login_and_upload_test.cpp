// login_fill, password_fill and upload_file through the running program's
// endpoint, in the tab the window shows, with a keyring of the program's own
// on its private bus.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <mutex>

#include "base/random.h"
#include "base/text.h"
#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::textOf;
using kv::test::readFile;

namespace {

// The number the look gives the first element whose line contains part.
std::string numberIn(const Json& look, const std::string& part) {
    // The element list is the second content item, after the picture. A line starting "[12] " has
    // its closing bracket at index 3, so substr(1, 2) gives "12". The first matching line wins,
    // and no match gives an empty string.
    for (const auto& line : splitKeepingEmpty(textOf(look, 1), '\n'))
        if (line.starts_with("[") && line.find(part) != std::string::npos) return line.substr(1, line.find(']') - 1);
    return "";
}

// gnome-keyring's Secret Service on the instance's bus, unlocked, with its
// keyrings in the instance's folders. Stopped by its PID.
class Keyring {
public:
    explicit Keyring(const KalvorineInstance& k) {
        // The daemon gets only these five variables and inherits nothing from the test session.
        // PATH is needed because the spawn flags look the daemon up in this environment.
        const std::string env[] = {"HOME=" + (k.root() / "home").string(),
                                   "XDG_DATA_HOME=" + (k.root() / "data").string(),
                                   "XDG_RUNTIME_DIR=" + (k.root() / "run").string(),
                                   "DBUS_SESSION_BUS_ADDRESS=" + k.busAddress(), "PATH=/usr/bin:/bin"};
        // The pointers lead into env's strings, so env has to live until the spawn call returns.
        // The null entry ends the list.
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>("gnome-keyring-daemon"), const_cast<char*>("--foreground"),
                        const_cast<char*>("--unlock"), const_cast<char*>("--components=secrets"), nullptr};
        int input = -1;
        // DO_NOT_REAP_CHILD leaves the child to the destructor's waitpid. Only standard input gets
        // a pipe, since the password goes in there.
        started_ = g_spawn_async_with_pipes(nullptr, argv, envp.data(),
                                            GSpawnFlags(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_DO_NOT_REAP_CHILD |
                                                        G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                            nullptr, nullptr, &pid_, &input, nullptr, nullptr, nullptr);
        if (!started_) return;
        const std::string password = "kv-e2e-keyring";
        (void)!write(input, password.data(), password.size());
        // The daemon reads the password up to end of file, so the pipe must be closed before it
        // can unlock.
        close(input);
        // A connection to the instance's bus, not the session bus of the test.
        // MESSAGE_BUS_CONNECTION sends the Hello that a bus expects before other calls. On failure
        // bus_ stays null and ready() answers false.
        bus_ = g_dbus_connection_new_for_address_sync(
            k.busAddress().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~Keyring() {
        if (bus_) g_object_unref(bus_);
        // Without a child pid_ is still 0, and kill(0, ...) would signal the test's whole process
        // group.
        if (!started_) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
    }
    // A copy would release the connection and signal the PID a second time.
    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;

    // The daemon takes its bus name some time after the spawn, so this polls until the name has an
    // owner. A failed call counts as not yet.
    bool ready() {
        return bus_ && KalvorineInstance::waitFor([&] {
                   GVariant* reply = g_dbus_connection_call_sync(
                       bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                       g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
                       G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
                   if (!reply) return false;
                   gboolean owned = FALSE;
                   g_variant_get(reply, "(b)", &owned);
                   g_variant_unref(reply);
                   return owned == TRUE;
               });
    }

private:
    bool started_ = false;
    GPid pid_ = 0;
    GDBusConnection* bus_ = nullptr;
};

// The field names and their order determine the posted body, user=...&pass=..., which the test
// compares whole.
constexpr const char* loginPage = R"(<!doctype html><meta charset=utf-8><title>Anmelden</title>
<form method=post action=/willkommen><input name=user autocomplete=username><input name=pass type=password>
<button>Anmelden</button></form>)";

// The script posts the chosen file's text back, so the server can tell that the page really got
// the content.
constexpr const char* welcomePage = R"(<!doctype html><meta charset=utf-8><title>Willkommen</title>
<h1>Neues Passwort</h1><input id=neu type=password><input id=datei type=file>
<script>datei.addEventListener('change', async () => {
  await fetch('/empfang', {method: 'POST', body: await datei.files[0].text()});
  document.title = 'Empfangen';
});</script>)";

}  // namespace

TEST(LoginAndUpload, ThroughTheEndpointInTheShownTab) {
    kv::test::HttpServer web;
    // Guards posted and received, which the handlers write and the test body reads.
    std::mutex lock;
    std::string posted, received;
    web.serve("/anmelden", loginPage);
    web.handle("/willkommen", [&](const kv::test::HttpRequest& r) {
        std::lock_guard hold(lock);
        posted = r.body;
        return kv::test::HttpResponse{.body = welcomePage};
    });
    web.handle("/empfang", [&](const kv::test::HttpRequest& r) {
        std::lock_guard hold(lock);
        received = r.body;
        return kv::test::HttpResponse{.contentType = "text/plain", .body = "ok"};
    });

    KalvorineInstance k;
    // Declared after k, so it is destroyed first, while the instance still exists. It also has to
    // be ready before the program starts and looks for a keyring.
    Keyring keyring(k);
    ASSERT_TRUE(keyring.ready());
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    k.send("open " + web.url("/anmelden"));
    ASSERT_TRUE(KalvorineInstance::waitFor(
        [&] { return textOf(k.callTool("tabs_list")).find(" | Anmelden | ") != std::string::npos; }));

    // Letters and digits only, so form encoding leaves the password unchanged in the posted body.
    const std::string secret = "Kv" + secureRandomHex(6);
    std::vector<Json> results;
    // Keeps each answer for the password search at the end. Calls made directly through
    // k.callTool, such as the tabs_list polling, are not searched.
    auto tool = [&](const std::string& name, const Json& args) {
        results.push_back(k.callTool(name, args));
        return results.back();
    };
    EXPECT_EQ(textOf(tool("password_save", {{"username", "anna"}, {"password", secret}})), "Zugang gespeichert.");

    const Json filled = tool("login_fill", {{"submit", true}});
    EXPECT_EQ(textOf(filled), "Benutzername und Passwort für anna eingetragen und abgeschickt.");
    EXPECT_EQ(filled["content"].size(), 3u);
    // The welcome page is the answer to the POST, so once its title shows, posted has been filled.
    ASSERT_TRUE(KalvorineInstance::waitFor(
        [&] { return textOf(k.callTool("tabs_list")).find(" | Willkommen | ") != std::string::npos; }));
    {
        std::lock_guard hold(lock);
        // EXPECT_EQ would print both values on failure, password included.
        EXPECT_TRUE(posted == "user=anna&pass=" + secret) << "the page got other values";
    }

    // Taken on the welcome page; its numbers serve both the password field and the file field
    // below.
    const Json look = tool("look", Json::object());
    EXPECT_EQ(textOf(tool("password_fill", {{"element", numberIn(look, "type=password")}, {"username", "anna"}})),
              "Passwort von anna in „Passwortfeld“ getippt.");
    EXPECT_NE(textOf(tool("look", Json::object()), 1).find("(ausgefüllt)"), std::string::npos);

    kv::test::writeFile(k.root() / "home" / "notiz.txt", "Notiz für die Seite");
    const std::string chooser = numberIn(look, "type=file");
    ASSERT_FALSE(chooser.empty()) << textOf(look, 1);
    EXPECT_EQ(textOf(tool("upload_file", {{"path", "~/notiz.txt"}, {"element", chooser}})), "Datei notiz.txt gewählt.");
    // The page's fetch runs on its own after the file is chosen, so the text may arrive later than
    // the tool's answer.
    EXPECT_TRUE(KalvorineInstance::waitFor([&] {
        std::lock_guard hold(lock);
        return received == "Notiz für die Seite";
    }));

    // The saved password went into the page and nowhere else.
    for (const auto& r : results) EXPECT_EQ(r.dump().find(secret), std::string::npos) << "a result shows the password";
    EXPECT_EQ(k.log().find(secret), std::string::npos) << "the log shows the password";
    const auto chats = k.dataDir() / "chats.json";
    if (std::filesystem::exists(chats)) {
        EXPECT_EQ(readFile(chats).find(secret), std::string::npos) << "chats.json shows the password";
    }
}
