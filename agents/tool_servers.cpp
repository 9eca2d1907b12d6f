/*
 * Collects the MCP servers a helper may use and turns the chosen ones into configuration entries
 * and allow patterns. external reads the user's file anew and filters it; available lists its
 * result for the editor, and config picks from it by id. The cluster entry is not read from the
 * file but built for the local endpoint, and only while the client is available.
 */
#include "agents/tool_servers.h"

#include <glib.h>

#include "agents/cluster_client.h"
#include "base/text.h"
#include "mcp/mcp_server.h"

namespace kv::ToolServers {
namespace {

constexpr std::size_t detailLength = 90;

std::string detailOf(const Json& server) {
    // A text url wins over command and args; without one the line is the command followed by its
    // arguments.
    if (auto url = server.find("url"); url != server.end() && url->is_string())
        return graphemePrefix(url->get<std::string>(), detailLength);
    std::string line;
    if (auto command = server.find("command"); command != server.end() && command->is_string())
        line = command->get<std::string>();
    if (auto args = server.find("args"); args != server.end() && args->is_array()) {
        // One argument that is not text drops them all: run with -v and 3 shows run alone.
        bool allText = true;
        for (const auto& a : *args) allText = allText && a.is_string();
        if (allText)
            for (const auto& a : *args) line += " " + a.get<std::string>();
    }
    return graphemePrefix(line, detailLength);
}

}  // namespace

bool vaskAvailable() { return VaskTools::clientAvailable(); }

Json endpointEntry(std::uint16_t port, std::string_view path, std::string_view token, std::string_view secret) {
    Json entry = Json::object();
    entry["type"] = "http";
    entry["url"] = "http://127.0.0.1:" + std::to_string(port) + std::string(path) + std::string(token);
    entry["headers"] = Json{{"Authorization", "Bearer " + std::string(secret)}};
    return entry;
}

std::string allowPattern(std::string_view server) { return "mcp__" + std::string(server) + "__*"; }

std::string& userConfigPath() {
    static std::string path = std::string(g_get_home_dir()) + "/.claude.json";
    return path;
}

std::map<std::string, Json> external() {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(userConfigPath().c_str(), &contents, &length, nullptr)) return {};
    // Copies by length, so a zero byte does not end the text early; the GLib buffer belongs to
    // this function and is freed right after.
    std::string text(contents, length);
    g_free(contents);
    auto parsed = parseJson(text);
    if (!parsed || !parsed->is_object()) return {};
    auto servers = parsed->find("mcpServers");
    if (servers == parsed->end() || !servers->is_object()) return {};
    std::map<std::string, Json> out;
    for (const auto& [name, server] : servers->items()) {
        // One malformed entry hides all of them.
        if (!server.is_object()) return {};
        // These names belong to the program's own entries, which a user's entry must not replace.
        if (name == "kalvorine" || name == "vask") continue;
        out.emplace(name, server);
    }
    return out;
}

std::vector<Entry> available() {
    std::vector<Entry> list;
    if (vaskAvailable())
        list.push_back({"vask", "vask-Cluster", "Zustand, Aufträge, Ablage lesen; neue Aufträge nur mit deiner Bestätigung"});
    for (const auto& [name, server] : external()) list.push_back({name, name, detailOf(server)});
    return list;
}

Config config(const std::vector<std::string>& servers, const std::string& token, std::uint16_t port, bool) {
    Config c;
    const auto user = external();
    for (const auto& id : servers) {
        // Without the client, vask falls through to the lookup, finds nothing since external
        // leaves that name out, and is skipped.
        if (id == "vask" && vaskAvailable()) {
            c.entries["vask"] = endpointEntry(port, "/vask/", token, MCPServer::shared().secret());
            c.patterns.push_back(allowPattern("vask"));
        } else if (auto it = user.find(id); it != user.end()) {
            c.entries[id] = it->second;
            c.patterns.push_back(allowPattern(id));
        }
    }
    return c;
}

}  // namespace kv::ToolServers
