// How a conversation's Claude Code CLI child is started: its argument list,
// environment, MCP configuration file and working folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agents/launch_error.h"
#include "base/json.h"

namespace kv {

// A launch given up because the conversation's child was ended meanwhile.
struct LaunchAbandoned : std::exception {
    const char* what() const noexcept override { return "launch abandoned"; }
};

namespace CliLaunch {

inline constexpr const char* workingFolderName = "claude-arbeitsordner";
// Where the MCP configuration files of running children live (mode 0700).
inline constexpr const char* configFolderName = "mcp-konfiguration";
inline constexpr const char* installPage = "https://docs.anthropic.com/de/docs/claude-code/setup";
// The CLI's time limit for one call of an MCP tool, in milliseconds.
inline constexpr const char* toolTimeout = "1800000";

// Removes the configuration files, each with the bearer secret, that children
// of an earlier run left behind when it ended without ending them (a crash).
// Called once at start-up, before the first conversation launches.
void removeLeftoverConfigFiles();

// "Kalvorine" error 1: no executable file at the configured path.
LaunchError missingProgram(const std::string& path);
// "Kalvorine" error 2: API-key mode without a stored key.
LaunchError missingKey();

bool isExecutableFile(const std::string& path);

// "mcp__kalvorine__*", the helper's built-in tools, then the server patterns,
// joined with ",".
std::string allowedTools(const std::vector<std::string>& builtinTools, const std::vector<std::string>& patterns);

struct Inputs {
    std::vector<std::string> builtinTools;  // of the helper's skills, sorted
    std::optional<std::string> effort;      // unset means "high"
    std::string model;
    std::string mcpConfig;  // what follows "--mcp-config" (the file's path)
    std::string systemPrompt;
    std::vector<std::string> serverPatterns;
    std::optional<std::string> resume;  // the CLI session to resume
    std::string home;
};
// The argument list after the program's own path.
std::vector<std::string> arguments(const Inputs& in);

// The child's environment from the program's ("NAME=value" entries): no
// variable whose name begins with "CLAUDE" or "ANTHROPIC", the key only when
// given, HOME kept (or set), PATH replaced and the MCP tool time limit set.
std::vector<std::string> environment(const std::vector<std::string>& inherited,
                                     const std::optional<std::string>& apiKey, const std::string& home);

// {"mcpServers": entries}, compact.
std::string configText(const Json& entries);

// Writes the configuration to a new file, readable only by the user, in the
// private folder under the data folder; returns its path. Throws LaunchError.
std::filesystem::path writeConfigFile(const std::string& text, const std::string& token);

}  // namespace CliLaunch
}  // namespace kv
