// The test client's configuration: in test mode, "test-mcp.json" in the data
// folder tells an outside client how to reach this launch's MCP endpoint. It
// has the shape of the MCP configuration the Claude CLI reads. The program
// itself never reads it.
#pragma once

#include <filesystem>
#include <string>

#include "base/task.h"

namespace kv {

class MCPServer;

struct TestConfig {
    static constexpr const char* fileName = "test-mcp.json";
    // The token of the test conversation in the endpoint's path.
    static constexpr const char* token = "test";

    // The file's bytes: compact JSON, forward slashes escaped, no line break.
    static std::string encode(int port, const std::string& secret);

    // Replaces the file so that it never holds the secret with wider rights
    // than 0600, then sets 0600 also when the write failed. Once and silent:
    // a failure is neither logged nor retried.
    static void write(const std::filesystem::path& path, int port, const std::string& secret);

    // Waits until the endpoint listens, then writes the file into the folder.
    // Stays waiting when the endpoint never comes up.
    static Task<void> writeWhenReady(MCPServer& server, std::filesystem::path folder);
};

// Starts writing the configuration for the shared endpoint; returns at once.
void writeTestConfig();

}  // namespace kv
