/*
 * Leads a tool call from its token to a conversation and on into the browser or cluster tools.
 * Both paths switch to the main thread before they look the token up, and answer with a refusal
 * when it leads nowhere. Exceptions from a browser tool become failure results here; a cluster
 * call must first pass the check of its helper's server list.
 */
#include "tools/tool_call.h"

#include <algorithm>

#include "agents/agent_hub.h"
#include "core/mode.h"
#include "mcp/tool_results.h"
#include "tools/tool_dispatch.h"
#include "tools/vask/vask_tools.h"

namespace kv {
namespace {

// The hub is asked first, so the test conversation is reached only with a token the hub does not
// know.
std::shared_ptr<ChatSession> sessionFor(const std::string& token) {
    if (auto s = AgentHub::shared().session(std::string_view(token))) return s;
    return Tools::testSessionFor(token);
}

}  // namespace

namespace Tools {

std::shared_ptr<ChatSession> testSessionFor(const std::string& token) {
    static std::shared_ptr<ChatSession> testSession;
    if (!Mode::test() || token != "test") return nullptr;
    if (!testSession) {
        const auto& helpers = AgentHub::shared().helpers.get();
        // Nothing is kept in this case, so a later call tries again once a helper exists.
        if (helpers.empty()) return nullptr;
        // Never added to the hub: not saved, not listed, no CLI process.
        testSession = std::make_shared<ChatSession>(helpers.front().id);
    }
    return testSession;
}

Task<Json> call(std::string name, Json arguments, std::string token) {
    co_await resumeOnMain();
    auto session = sessionFor(token);
    if (!session) co_return err(unknownSession);
    try {
        Json content = co_await run(std::move(name), std::move(arguments), std::move(session));
        co_return Json{{"content", std::move(content)}};
    } catch (const ToolError& e) {
        co_return err(e.message);
    } catch (const std::exception& e) {
        co_return err(std::string("Fehler: ") + e.what());
    }
}

Task<Json> callVask(std::string name, Json arguments, std::string token) {
    co_await resumeOnMain();
    auto session = sessionFor(token);
    if (!session) co_return err(vaskRefused);
    // A helper without a server list counts as one with an empty list and is refused outside test
    // mode.
    const auto servers = AgentHub::shared().helper(session->helperID.get()).servers.value_or(std::vector<std::string>{});
    const bool allowed = std::find(servers.begin(), servers.end(), "vask") != servers.end();
    if (!allowed && !Mode::test()) co_return err(vaskRefused);
    co_return co_await VaskTools::call(std::move(name), std::move(arguments), std::move(session));
}

Task<Json> entry(std::string name, Json arguments, std::string token, bool vask) {
    // Not a coroutine itself: it hands on the task of the chosen call, which takes over the moved
    // strings.
    if (vask) return callVask(std::move(name), std::move(arguments), std::move(token));
    return call(std::move(name), std::move(arguments), std::move(token));
}

}  // namespace Tools
}  // namespace kv
