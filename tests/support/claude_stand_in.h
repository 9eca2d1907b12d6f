// The scripted stand-in for the Claude Code CLI (fixtures/claude-stand-in):
// what it answers, and what it was started with and sent.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "support/test_env.h"

namespace kv::test {

class ClaudeStandIn {
public:
    // Points the settings' claudePath at the stand-in (subscription mode)
    // and gives it an empty script.
    ClaudeStandIn();
    ~ClaudeStandIn();
    ClaudeStandIn(const ClaudeStandIn&) = delete;
    ClaudeStandIn& operator=(const ClaudeStandIn&) = delete;

    static std::string program();

    // The launches' plans, in launch order (the last one serves later launches).
    void script(const Json& launches);

    // One record per launch: "argv", "env", "cwd", "config" {"path", "mode", "text"}.
    std::vector<Json> launches() const;
    // The JSON lines the given launch read on its stdin.
    std::vector<Json> received(int launch) const;
    // The prompt texts (message.content[0].text) the launch read.
    std::vector<std::string> prompts(int launch) const;

private:
    std::vector<Json> records() const;
    TempDir dir_;
};

}  // namespace kv::test
