// The built-in skills a helper can switch on: an instruction paragraph for the
// system prompt and the Claude Code CLI tools the skill grants.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct Skill {
    std::string id;      // what Helper::skills holds
    std::string name;    // shown in the helper editor
    std::string detail;  // the line under the name
    std::string prompt;  // the paragraph for the system prompt
    std::vector<std::string> tools;  // built-in CLI tools the skill grants

    // The 19 skills in the editor's order; built once, on first use.
    static const std::vector<Skill>& all();
    // The row with exactly this id, or nullptr.
    static const Skill* find(const std::string& id);

    bool operator==(const Skill&) const = default;
};

}  // namespace kv
