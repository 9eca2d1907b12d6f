/*
 * Prepares what a CLI child needs before it is spawned: a check of the program, the argument list,
 * a filtered environment and a configuration file on disk. The functions keep no state in memory;
 * writeConfigFile and removeLeftoverConfigFiles meet only in the shared folder, where the ".json"
 * ending marks the files to clear. Failures to create or write the file, and the two prepared
 * setup errors, take the form of a LaunchError with a German message for the user.
 */
#include "agents/cli_launch.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/random.h"
#include "core/files.h"

namespace kv::CliLaunch {
namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// An entry without "=" counts as a name as a whole, because substr accepts npos as the length.
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

LaunchError posixError(const std::string& what, int error) {
    return LaunchError("POSIX", error, what + g_strerror(error));
}

// The private folder, created on first use.
std::filesystem::path configFolder() {
    auto folder = Files::dir() / configFolderName;
    g_mkdir_with_parents(folder.c_str(), 0700);
    // g_mkdir_with_parents leaves the mode of an existing folder alone, so the mode is set again
    // on each use.
    chmod(folder.c_str(), 0700);
    return folder;
}

}  // namespace

void removeLeftoverConfigFiles() {
    std::error_code ec;
    // If the folder does not exist yet, the error code makes the iterator an end iterator and the
    // loop does nothing.
    for (const auto& entry : std::filesystem::directory_iterator(Files::dir() / configFolderName, ec))
        if (entry.path().extension() == ".json") std::filesystem::remove(entry.path(), ec);
}

LaunchError missingProgram(const std::string& path) {
    return LaunchError("Kalvorine", 1,
                       "Das claude-Programm fehlt unter " + path + ". Installiere Claude Code (" + installPage +
                           ") oder trage den Pfad unter Einstellungen → Claude-Zugang ein.");
}

LaunchError missingKey() {
    return LaunchError("Kalvorine", 2, "Es ist noch kein API-Schlüssel hinterlegt – Einstellungen → Claude-Zugang.");
}

bool isExecutableFile(const std::string& path) {
    struct stat st{};
    // The regular-file test is needed because a directory can pass X_OK too. stat follows symbolic
    // links, so a link to a program is accepted.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string allowedTools(const std::vector<std::string>& builtinTools, const std::vector<std::string>& patterns) {
    // The first entry is fixed, so each further one can simply add a comma: "Read" and "Write"
    // give "mcp__kalvorine__*,Read,Write".
    std::string out = "mcp__kalvorine__*";
    for (const auto& t : builtinTools) out += "," + t;
    for (const auto& p : patterns) out += "," + p;
    return out;
}

std::vector<std::string> arguments(const Inputs& in) {
    const auto& builtin = in.builtinTools;
    std::string tools;
    // Only the first tool goes without a comma, so "Read" and "Write" become "Read,Write".
    for (const auto& t : builtin) tools += (tools.empty() ? "" : ",") + t;
    std::vector<std::string> args = {
        "-p",
        "--output-format", "stream-json",
        "--verbose",
        "--input-format", "stream-json",
        "--include-partial-messages",
        "--setting-sources", "",
        "--strict-mcp-config",
        "--mcp-config", in.mcpConfig,
        "--tools", tools,
        "--effort", in.effort.value_or("high"),
        "--allowedTools", allowedTools(builtin, in.serverPatterns),
        "--system-prompt", in.systemPrompt,
        "--model", in.model,
    };
    if (in.resume) {
        args.push_back("--resume");
        args.push_back(*in.resume);
    }
    static const char* fileTools[] = {"Read", "Write", "Edit", "Glob", "Grep", "Bash"};
    // The home folder is added only when at least one granted tool is in the list above.
    bool filesUsed = false;
    for (const auto& t : builtin)
        for (const char* f : fileTools) filesUsed = filesUsed || t == f;
    if (filesUsed) {
        args.push_back("--add-dir");
        args.push_back(in.home);
    }
    return args;
}

std::vector<std::string> environment(const std::vector<std::string>& inherited,
                                     const std::optional<std::string>& apiKey, const std::string& home) {
    std::vector<std::string> env;
    bool hasHome = false;
    for (const auto& entry : inherited) {
        std::string name = nameOf(entry);
        // Inherited settings and keys of the CLI are dropped, so a key reaches the child only
        // through apiKey.
        if (startsWith(name, "CLAUDE") || startsWith(name, "ANTHROPIC")) continue;
        // Skipped because both are appended below; keeping them would leave two entries of the
        // same name.
        if (name == "PATH" || name == "MCP_TOOL_TIMEOUT") continue;
        hasHome = hasHome || name == "HOME";
        env.push_back(entry);
    }
    if (apiKey) env.push_back("ANTHROPIC_API_KEY=" + *apiKey);
    if (!hasHome) env.push_back("HOME=" + home);
    env.push_back("PATH=" + home + "/.local/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    env.push_back(std::string("MCP_TOOL_TIMEOUT=") + toolTimeout);
    return env;
}

std::string configText(const Json& entries) {
    Json config = Json::object();
    config["mcpServers"] = entries;
    return dumpJson(config);
}

std::filesystem::path writeConfigFile(const std::string& text, const std::string& token) {
    auto path = configFolder() / (token + "-" + secureRandomHex(4) + ".json");
    // O_EXCL refuses an existing file instead of overwriting it, and mode 0600 applies from
    // creation, so the text is at no moment readable by other users.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw posixError("Die MCP-Konfiguration lässt sich nicht anlegen: ", errno);
    std::size_t written = 0;
    // write may take only part of the text: after 4096 of 10000 bytes, the next round continues at
    // offset 4096. An interrupted call is repeated unchanged.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before close and unlink can change errno; a write of zero bytes sets none, so
            // EIO stands in. The partial file is removed before the throw.
            int error = n < 0 ? errno : EIO;
            close(fd);
            unlink(path.c_str());
            throw posixError("Die MCP-Konfiguration lässt sich nicht schreiben: ", error);
        }
        written += std::size_t(n);
    }
    // Some file systems report a failed write only at close, so the file counts as written only
    // after this succeeds.
    if (close(fd) != 0) {
        int error = errno;
        unlink(path.c_str());
        throw posixError("Die MCP-Konfiguration lässt sich nicht schreiben: ", error);
    }
    return path;
}

}  // namespace kv::CliLaunch
