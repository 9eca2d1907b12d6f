#include "support/kalvorine_client.h"
#include "support/shot_files.h"
#include "support/test_env.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace kv::test {
namespace {

int keptLogs = 0;  // numbers the logs of several programs of one test

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A session bus like the desktop's; with allUsers, as a bus shared between
// users would be configured.
std::string busConfig(bool allUsers) {
    std::string c =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:tmpdir=/tmp</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n";
    if (allUsers) c += "    <allow user=\"*\"/>\n";
    c += "  </policy>\n</busconfig>\n";
    return c;
}

}  // namespace

PrivateBus::PrivateBus(const std::filesystem::path& folder, bool allUsers) {
    auto conf = folder / "bus.conf";
    std::ofstream(conf) << busConfig(allUsers);
    std::string confArg = "--config-file=" + conf.string();
    // Our own child, so that its end can be awaited.
    const char* argv[] = {"dbus-daemon", confArg.c_str(), "--nofork", "--print-address=1", nullptr};
    GPid pid = 0;
    gint out = -1;
    GError* error = nullptr;
    const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, flags, nullptr, nullptr, &pid, nullptr,
                                  &out, nullptr, &error)) {
        std::string why = error->message;
        g_error_free(error);
        throw std::runtime_error("dbus-daemon: " + why);
    }
    pid_ = pid;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') address_ += c;
    ::close(out);
    if (address_.empty()) throw std::runtime_error("dbus-daemon printed no address");
}

PrivateBus::~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

GDBusConnection* PrivateBus::connect() const {
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!c) {
        std::string why = error->message;
        g_error_free(error);
        throw std::runtime_error("private bus: " + why);
    }
    g_dbus_connection_set_exit_on_close(c, FALSE);
    return c;
}

KalvorineInstance::KalvorineInstance() : KalvorineInstance(Options{}) {}

KalvorineInstance::KalvorineInstance(Options options) : options_(options) {
    char tmpl[] = "/tmp/kv-instance-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("no temporary folder");
    root_ = tmpl;
    for (const char* sub : {"home", "data", "state", "config", "cache", "run"})
        std::filesystem::create_directories(root_ / sub);
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    bus_ = std::make_unique<PrivateBus>(root_, options_.busForAllUsers);
    connection_ = bus_->connect();
}

KalvorineInstance::~KalvorineInstance() {
    if (pid_ > 0) stop();
    // What the program wrote, kept when the test failed: its folders go now.
    if (testing::Test::HasFailure() && std::filesystem::exists(root_))
        saveText(log() + "\n--- stdout and stderr ---\n" + slurp(outputFile()), "program-" + std::to_string(++keptLogs));
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    bus_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path KalvorineInstance::dataDir() const { return root_ / "data" / "Kalvorine"; }
void KalvorineInstance::placeWindow(int width, int height) {
    std::filesystem::create_directories(dataDir());
    writeFile(dataDir() / "hauptfenster.json", Json{{"x", 0}, {"y", 0}, {"width", width}, {"height", height}}.dump());
}

void KalvorineInstance::writeSettings(const Json& settings) {
    std::filesystem::create_directories(dataDir());
    writeFile(dataDir() / "settings.json", settings.dump());
}

std::filesystem::path KalvorineInstance::configFile() const { return dataDir() / "test-mcp.json"; }
std::filesystem::path KalvorineInstance::logFile() const { return root_ / "state" / "Kalvorine" / "Kalvorine.log"; }
std::filesystem::path KalvorineInstance::outputFile() const { return root_ / "kalvorine.out"; }

void KalvorineInstance::pause() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

std::vector<std::string> KalvorineInstance::environmentStrings() const {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : environment_) env[k] = v;
    if (options_.testMode)
        env["KALVORINE_TEST"] = "1";
    else
        env.erase("KALVORINE_TEST");
    env["HOME"] = (root_ / "home").string();
    env["XDG_DATA_HOME"] = (root_ / "data").string();
    env["XDG_STATE_HOME"] = (root_ / "state").string();
    env["XDG_CONFIG_HOME"] = (root_ / "config").string();
    env["XDG_CACHE_HOME"] = (root_ / "cache").string();
    env["XDG_RUNTIME_DIR"] = (root_ / "run").string();
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    return envStrings;
}

int KalvorineInstance::startAgain(const std::vector<std::string>& arguments) {
    auto envStrings = environmentStrings();
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{KV_KALVORINE_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gint status = 0;
    if (!g_spawn_sync(root_.c_str(), argv.data(), envp.data(), GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool KalvorineInstance::start(std::chrono::milliseconds timeout) {
    if (pid_ > 0) return false;
    const std::string before = slurp(configFile());

    auto envStrings = environmentStrings();
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto out = outputFile().string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, root_.c_str());
    std::string program = KV_KALVORINE_BINARY;
    std::vector<std::string> args{program};
    if (options_.fileHandles) {
        // prlimit sets the limit and runs the program in its own place.
        args = {"/usr/bin/prlimit",
                "--nofile=" + std::to_string(options_.fileHandles->first) + ":" +
                    std::to_string(options_.fileHandles->second),
                "--", program};
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }

    if (!options_.testMode) return waitFor([&] { return !running() || ownsBusName(); }, timeout) && running();

    // The previous launch's file may still be there: only a changed one counts.
    bool fresh = waitFor(
        [&] {
            if (!running()) return true;
            auto now = slurp(configFile());
            if (now.empty() || now == before) return false;
            auto parsed = parseJson(now);
            if (!parsed) return false;
            config_ = *parsed;
            return true;
        },
        timeout);
    return fresh && running();
}

bool KalvorineInstance::ownsBusName() {
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "de.vep.kalvorine"), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

std::optional<int> KalvorineInstance::reap() {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
    }
    return std::nullopt;
}

bool KalvorineInstance::running() {
    if (pid_ <= 0) return false;
    return !reap();
}

bool KalvorineInstance::stop(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return false;
    kill(pid_, SIGTERM);
    if (waitFor([&] { return !running(); }, timeout)) return true;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
}

void KalvorineInstance::sendBody(GVariant* body) {
    GError* error = nullptr;
    g_dbus_connection_emit_signal(connection_, nullptr, "/de/vep/kalvorine", "de.vep.kalvorine", "test", body, &error);
    if (error) {
        std::string why = error->message;
        g_error_free(error);
        throw std::runtime_error("test signal: " + why);
    }
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void KalvorineInstance::send(const std::string& command) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection_, "de.vep.kalvorine", "/de/vep/kalvorine",
                                                  "de.vep.kalvorine", "test", g_variant_new("(s)", command.c_str()),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (error) {
        gchar* remote = g_dbus_error_get_remote_error(error);
        std::string why = std::string(remote ? remote : "") + " " + error->message;
        g_free(remote);
        g_error_free(error);
        throw std::runtime_error("test command \"" + command + "\": " + why);
    }
}

bool KalvorineInstance::sync(std::chrono::milliseconds timeout) {
    std::string marker = "kv-sync-" + std::to_string(++syncCount_) + "-" + std::to_string(g_random_int());
    sendBody(g_variant_new("(s)", marker.c_str()));
    return waitForLog("Unbekanntes Testsignal: " + marker + "\n", timeout);
}

std::string KalvorineInstance::log() const { return slurp(logFile()); }

bool KalvorineInstance::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return log().find(text) != std::string::npos; }, timeout);
}

std::string KalvorineInstance::endpointURL() const {
    return config_.at("mcpServers").at("kalvorine").at("url").get<std::string>();
}

std::string KalvorineInstance::authorization() const {
    return config_.at("mcpServers").at("kalvorine").at("headers").at("Authorization").get<std::string>();
}

Json KalvorineInstance::rpc(const std::string& method, const Json& params) {
    Json request = {{"jsonrpc", "2.0"}, {"id", ++rpcId_}, {"method", method}, {"params", params}};
    std::string body = request.dump();

    // No proxy, whatever the environment says: the endpoint is on loopback.
    GProxyResolver* direct = g_simple_proxy_resolver_new(nullptr, nullptr);
    SoupSession* session = soup_session_new_with_options("proxy-resolver", direct, "timeout", 120, nullptr);
    g_object_unref(direct);
    SoupMessage* msg = soup_message_new("POST", endpointURL().c_str());
    soup_message_headers_append(soup_message_get_request_headers(msg), "Authorization", authorization().c_str());
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
    g_bytes_unref(bytes);
    GError* error = nullptr;
    GBytes* answer = soup_session_send_and_read(session, msg, nullptr, &error);
    lastStatus_ = soup_message_get_status(msg);
    Json result;
    if (answer) {
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
        if (auto parsed = parseJson(std::string_view(data, size))) result = std::move(*parsed);
        g_bytes_unref(answer);
    }
    if (error) g_error_free(error);
    g_object_unref(msg);
    g_object_unref(session);
    return result;
}

Json KalvorineInstance::callTool(const std::string& name, const Json& arguments) {
    Json answer = rpc("tools/call", {{"name", name}, {"arguments", arguments}});
    if (answer.is_object() && answer.contains("result")) return answer["result"];
    if (answer.is_object() && answer.contains("error")) return answer["error"];
    return answer;
}

std::string textOf(const Json& result, std::size_t block) {
    if (!result.contains("content") || result["content"].size() <= block) return result.dump();
    return result["content"][block].value("text", "");
}

}  // namespace kv::test
