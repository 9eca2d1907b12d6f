// Starting the conversation's CLI child and hearing from it: its output, the
// end of its standard error, and its end.
#include <glib.h>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "agents/claude_access.h"
#include "agents/cli_child.h"
#include "agents/cli_launch.h"
#include "agents/event_line.h"
#include "agents/system_prompt.h"
#include "agents/tool_servers.h"
#include "base/text.h"
#include "core/files.h"
#include "core/store.h"
#include "core/web_view_room.h"
#include "mcp/mcp_server.h"

namespace kv {
namespace {

std::vector<std::string> programEnvironment() {
    std::vector<std::string> out;
    gchar** env = g_get_environ();
    for (gchar** e = env; e && *e; ++e) out.emplace_back(*e);
    g_strfreev(env);
    return out;
}

// The endpoint's port, waiting for it a bounded time.
Task<int> endpointPort() {
    std::optional<int> port;
    std::optional<std::string> unavailable;
    try {
        port = co_await MCPServer::shared().readyWaiter().waitFor(std::chrono::seconds(ChatSession::endpointWaitSeconds));
    } catch (const std::exception& e) {
        unavailable = e.what();
    }
    if (unavailable) throw LaunchError("Kalvorine", 3, "Die Browser-Werkzeuge von Kalvorine laufen nicht: " + *unavailable);
    if (!port)
        throw LaunchError("Kalvorine", 4,
                          "Die Browser-Werkzeuge von Kalvorine sind nach " +
                              std::to_string(ChatSession::endpointWaitSeconds) + " Sekunden noch nicht bereit.");
    co_return *port;
}

}  // namespace

std::string ChatSession::systemPrompt(const Helper& helper) const {
    SystemPrompt::Inputs in;
    in.userName = Store::shared().settings->userName;
    in.helpers = AgentHub::shared().helpers.get();
    in.origin = origin.get();
    in.time = SystemPrompt::now();
    in.vaskAvailable = ToolServers::vaskAvailable();
    return SystemPrompt::build(helper, in);
}

Task<void> ChatSession::ensureProcess() {
    if (process_ && process_->running()) co_return;
    if (auto joined = launching_) {
        // One conversation, one child: a message sent during a launch waits
        // for it; when it fails, the first message has reported it.
        co_await joined->wait();
        co_return;
    }
    auto waiter = std::make_shared<Waiter<bool>>();
    launching_ = waiter;
    std::exception_ptr error;
    try {
        co_await launch();
    } catch (...) {
        error = std::current_exception();
    }
    if (launching_ == waiter) launching_.reset();
    waiter->set(!error);
    if (error) std::rethrow_exception(error);
}

Task<void> ChatSession::launch() {
    const unsigned generation = shutdowns_;
    const int port = co_await endpointPort();
    if (shutdowns_ != generation) throw LaunchAbandoned();

    const Helper helper = this->helper();
    auto servers = ToolServers::config(helper.servers.value_or(std::vector<std::string>{}), token,
                                       std::uint16_t(port), background.get());
    servers.entries["kalvorine"] = ToolServers::endpointEntry(std::uint16_t(port), "/mcp/", token, MCPServer::shared().secret());
    const std::string config = CliLaunch::configText(servers.entries);
    const std::string persona = systemPrompt(helper);

    const Settings settings = Store::shared().settings.get();
    if (!CliLaunch::isExecutableFile(settings.claudePath)) throw CliLaunch::missingProgram(settings.claudePath);
    std::optional<std::string> key;
    if (settings.useAPIKey) {
        key = co_await ClaudeAccess::apiKey();
        if (!key) throw CliLaunch::missingKey();
        if (shutdowns_ != generation) throw LaunchAbandoned();
    }

    // The child's pipes would take the handles the program's own work needs,
    // and its calls to the browser tools need more.
    if (!WebViewRoom::enough()) {
        WebViewRoom::logRefusal("Helfer nicht gestartet");
        throw LaunchError("Kalvorine", 5, WebViewRoom::refusal(WebViewRoom::kNoHelper));
    }

    const std::string home = g_get_home_dir();
    const auto folder = Files::dir() / CliLaunch::workingFolderName;
    g_mkdir_with_parents(folder.c_str(), 0700);
    // The configuration carries the endpoint's secret: it goes to a private
    // file, not onto the command line that every local user can read.
    const auto configFile = CliLaunch::writeConfigFile(config, token);
    const auto resume = claudeSessionID.get();
    auto argv = CliLaunch::arguments({helper.builtinTools(), helper.effort, helper.model, configFile.string(), persona,
                                      servers.patterns, resume, home});
    argv.insert(argv.begin(), settings.claudePath);
    const auto env = CliLaunch::environment(programEnvironment(), key, home);

    std::weak_ptr<ChatSession> weak = weak_from_this();
    auto slot = std::make_shared<const CliChild*>(nullptr);  // the child the handlers speak for
    CliChild::Handlers handlers;
    handlers.output = [weak, slot](std::string_view chunk) {
        if (auto self = weak.lock()) self->receiveFrom(*slot, chunk);
    };
    handlers.errorText = [weak, slot](std::string text) {
        if (auto self = weak.lock()) self->receiveErrorText(*slot, text);
    };
    handlers.ended = [weak, slot](int status) {
        if (auto self = weak.lock()) self->processEnded(*slot, status);
    };
    handlers.inputFailed = [weak, slot](std::string reason) {
        if (auto self = weak.lock()) self->inputFailed(*slot, reason);
    };
    auto child = CliChild::start(argv, env, folder, configFile, std::move(handlers));
    *slot = child.get();

    process_ = std::move(child);
    lineBuffer_.reset();
    childCost_ = 0;
    childCostBase_.reset();
    childResumes_ = resume.has_value();
    unanswered_.clear();
}

void ChatSession::receive(std::string_view chunk) { receiveFrom(process_.get(), chunk); }

void ChatSession::receiveFrom(const CliChild* child, std::string_view chunk) {
    if (chunk.empty() || child != process_.get()) return;  // an earlier child's output is dropped
    lineBuffer_.feed(chunk, [&](std::string_view line) {
        if (child != process_.get()) return;  // the child was replaced by an event of this chunk
        if (auto event = parseEventLine(line)) handle(*event);
    });
}

void ChatSession::receiveErrorText(const CliChild* child, const std::string& text) {
    if (child != process_.get() || text.empty()) return;
    stderrTail_ = graphemeSuffix(stderrTail_ + text, stderrTailLength);
}

void ChatSession::inputFailed(const CliChild* child, const std::string& reason) {
    // The message did not reach the CLI: the turn ends here, and the child's
    // end, which follows, adds nothing.
    if (child != process_.get() || !isRunning.get()) return;
    fail(notStarted + reason);
}

void ChatSession::processEnded(const CliChild* child, int status) {
    // Only the current child ends a turn: one that was replaced or shut down
    // leaves no trace.
    if (!child || child != process_.get()) return;
    process_.reset();
    if (!isRunning.get()) return;
    std::string tail = trimBlanksAndNewlines(stderrTail_);
    if (!tail.empty())
        fail("Claude wurde beendet: " + graphemeSuffix(tail, endMessageLength));
    else
        fail("Claude wurde beendet (Code " + std::to_string(status) + ").");
}

}  // namespace kv
