// A conversation of one helper: its transcript, the flags of the run, its
// cost, the CLI's session id and the token by which the MCP endpoint knows it,
// and while it talks, its Claude Code CLI child process.
//
// Lives on the main thread; the hub creates, owns and stores all of them. The
// child's output is read on the main context, split into lines and turned
// into transcript entries one event at a time.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/chat_message.h"
#include "agents/helper.h"
#include "agents/line_splitter.h"
#include "base/date.h"
#include "base/json.h"
#include "base/observed.h"
#include "base/task.h"
#include "base/uuid.h"

namespace kv {

class CliChild;

class ChatSession : public std::enable_shared_from_this<ChatSession> {
public:
    // The stored form in "chats.json". "origin" and "claudeSessionID" are
    // optional, every other key is required; one unreadable message fails
    // the record.
    struct Saved {
        Uuid id;
        Uuid helperID;
        std::string title;
        std::vector<ChatMessage> messages;
        Date created;
        std::optional<std::string> origin;
        std::optional<std::string> claudeSessionID;
        double cost = 0;

        static Saved fromJson(const Json& j);
        Json toJson() const;
        bool operator==(const Saved&) const = default;
    };

    static constexpr const char* newTitle = "Neues Gespräch";

    // A new, empty conversation of the helper.
    explicit ChatSession(Uuid helperID);
    // A conversation restored from its record: a new token, not running, not
    // a background run.
    explicit ChatSession(const Saved& saved);
    ChatSession(const ChatSession&) = delete;
    ChatSession& operator=(const ChatSession&) = delete;

    const Uuid id;
    Observed<Uuid> helperID;
    Observed<std::string> title;
    // Only grows; entries are appended or changed in place (mutate()).
    Observed<std::vector<ChatMessage>> messages;
    const Date created;
    // What started an automatic run: a trigger's title or "Auftrag von " and
    // the delegating helper's name.
    Observed<std::optional<std::string>> origin;
    Observed<bool> background{false};  // started by the scheduler or by delegation
    Observed<bool> silent{false};      // with background: no notification at the end
    Observed<bool> isRunning{false};   // a turn is in progress
    Observed<std::optional<std::string>> claudeSessionID;
    Observed<double> cost{0};  // US dollars over all turns
    Observed<std::optional<Uuid>> currentTabID;
    // 32 lower-case hexadecimal characters; the last segment of this
    // conversation's MCP endpoint path. Never stored.
    const std::string token;
    // The last sent message or finished turn; read by the idle check.
    Date lastActivity;

    // The conversation's helper as the hub resolves it (with its fallbacks).
    Helper helper() const;

    // The record for "chats.json".
    Saved saved() const;

    // Whether a CLI child process belongs to the conversation.
    bool hasProcess() const { return process_ != nullptr; }

    // Records the user's message and hands it, with the context the helper
    // needs, to the CLI child (started when none runs). Blank text does
    // nothing; problems end up as an error entry.
    void send(const std::string& text, bool includePage, bool spoken);

    // Stops the running turn: an "Angehalten." entry, the CLI ends, the tabs
    // are released and the hub saves. Nothing at all when no turn runs.
    void stop();
    // Ends the CLI child process; the transcript and isRunning stay. A launch
    // still under way is abandoned.
    void shutdown();
    // For a conversation that is being removed: ends the child, the turn and
    // the claims on tabs, without a transcript entry or a save.
    void discard();

    // The helper's persona for the next launch, as of now.
    std::string systemPrompt(const Helper& helper) const;

    // The tab the user looks at, for the page line of a message.
    struct PageRef {
        std::string tabID;  // the tab id the model sees
        std::string title;
        std::string url;
    };
    // The text written to the CLI for a message: the follow-up marker or the
    // page line, then the spoken marker, then the text.
    static std::string prompt(const std::string& text, bool spoken, bool followUp,
                              const std::optional<PageRef>& page);

    // Bytes of the current child's standard output: each complete line that
    // is a JSON object is handled as one event; other lines are dropped.
    void receive(std::string_view chunk);
    // The interpreter of one event of the CLI's output.
    void handle(const Json& event);
    // The text of a tool result's content: a string, or the first text block.
    static std::optional<std::string> resultText(const Json& content);

    // How long a launch waits for the tool endpoint.
    static constexpr int endpointWaitSeconds = 10;
    // Stored with the end of stderr, and shown of it when the child ends.
    static constexpr std::size_t stderrTailLength = 1500;
    static constexpr std::size_t endMessageLength = 400;
    // The error entry that ends a turn whose message did not reach the CLI
    // (it could not be started, or its input failed) begins with this.
    static constexpr const char* notStarted = "Claude ließ sich nicht starten: ";

    ~ChatSession();

private:
    // Makes sure a child runs, then writes the lines to it in order; a launch
    // that fails ends the turn with an error entry.
    static Task<void> deliver(std::shared_ptr<ChatSession> self, std::vector<std::string> lines);
    Task<void> ensureProcess();
    Task<void> launch();
    void write(const std::string& prompt);
    void receiveFrom(const CliChild* child, std::string_view chunk);
    void receiveErrorText(const CliChild* child, const std::string& text);
    void processEnded(const CliChild* child, int status);
    void inputFailed(const CliChild* child, const std::string& reason);
    void fail(const std::string& text);
    void finishStreaming();
    void releaseTabs();
    void appendMessage(ChatMessage message);

    void handleStreamEvent(const Json& event);
    void handleAssistant(const Json& event);
    void handleToolResults(const Json& event);
    void handleResult(const Json& event);
    bool retryWithoutResume(const Json& event);
    void notifyEnd();

    std::optional<std::size_t> streamingIndex_;  // assistant message that streamed text grows
    std::map<std::string, std::size_t, std::less<>> toolIndex_;  // CLI tool-use id → index of its tool message

    std::shared_ptr<CliChild> process_;
    LineSplitter lineBuffer_;
    std::string stderrTail_;
    std::shared_ptr<Waiter<bool>> launching_;  // the launch under way, which later messages join
    unsigned shutdowns_ = 0;                   // a launch that sees this change was abandoned
    // Of the current child: the running cost total it last reported, whether
    // it resumes a stored CLI session, and the lines written to it since its
    // last result.
    double childCost_ = 0;
    std::optional<double> childCostBase_;  // the conversation's cost before the child's total counted
    bool childResumes_ = false;
    std::vector<std::string> unanswered_;
};

}  // namespace kv
