#include "app/test_config.h"

#include "base/json.h"
#include "core/files.h"
#include "mcp/mcp_server.h"

namespace kv {

std::string TestConfig::encode(int port, const std::string& secret) {
    Json server = {
        {"type", "http"},
        {"url", "http://127.0.0.1:" + std::to_string(port) + "/mcp/" + token},
        {"headers", {{"Authorization", "Bearer " + secret}}},
    };
    Json config = {{"mcpServers", {{"kalvorine", server}}}};
    std::string compact = dumpJson(config);
    // Slashes are written escaped ("\/"), which readers decode to "/".
    // Compact JSON has no slash outside strings, so each one is in a string.
    std::string out;
    out.reserve(compact.size() + 8);
    for (char c : compact) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

void TestConfig::write(const std::filesystem::path& path, int port, const std::string& secret) {
    std::string bytes;
    try {
        bytes = encode(port, secret);
    } catch (const Json::exception&) {
    }
    // A temporary file created with 0600 is renamed over the old one.
    if (!bytes.empty()) Files::writeOnce(path, bytes);
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ignored);
}

Task<void> TestConfig::writeWhenReady(MCPServer& server, std::filesystem::path folder) {
    int port = 0;
    try {
        port = co_await server.ready();
    } catch (const MCPServerUnavailable&) {
        co_return;  // no endpoint, no file; an older one stays
    }
    // Written in a later turn of the main loop, after the launch has also
    // registered the signal channel: a client that sees the file can send.
    co_await yieldToMain();
    write(folder / fileName, port, server.secret());
}

void writeTestConfig() { spawn(TestConfig::writeWhenReady(MCPServer::shared(), Files::dir())); }

}  // namespace kv
