#include "support/claude_stand_in.h"

#include <glib.h>

#include <sstream>

#include "core/store.h"

namespace kv::test {

ClaudeStandIn::ClaudeStandIn() {
    g_setenv("KV_STANDIN_SCRIPT", (dir_.path() / "script.json").c_str(), TRUE);
    g_setenv("KV_STANDIN_LOG", (dir_.path() / "log.jsonl").c_str(), TRUE);
    script(Json::array());
    Store::shared().settings.modify([](Settings& s) {
        s.claudePath = program();
        s.useAPIKey = false;
    });
}

ClaudeStandIn::~ClaudeStandIn() {
    g_unsetenv("KV_STANDIN_SCRIPT");
    g_unsetenv("KV_STANDIN_LOG");
}

std::string ClaudeStandIn::program() { return std::string(KV_TEST_FIXTURES) + "/claude-stand-in"; }

void ClaudeStandIn::script(const Json& launches) {
    writeFile(dir_.path() / "script.json", Json{{"launches", launches}}.dump());
}

std::vector<Json> ClaudeStandIn::records() const {
    std::vector<Json> out;
    auto path = dir_.path() / "log.jsonl";
    if (!std::filesystem::exists(path)) return out;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(Json::parse(line));
    return out;
}

std::vector<Json> ClaudeStandIn::launches() const {
    std::vector<Json> out;
    for (auto& r : records())
        if (r.contains("argv")) out.push_back(r);
    return out;
}

std::vector<Json> ClaudeStandIn::received(int launch) const {
    std::vector<Json> out;
    for (auto& r : records())
        if (r.contains("stdin") && r["launch"] == launch) out.push_back(r["stdin"]);
    return out;
}

std::vector<std::string> ClaudeStandIn::prompts(int launch) const {
    std::vector<std::string> out;
    for (auto& line : received(launch)) out.push_back(line["message"]["content"][0]["text"].get<std::string>());
    return out;
}

}  // namespace kv::test
