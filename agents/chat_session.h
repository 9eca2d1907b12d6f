// A conversation of one helper: its transcript, the flags of the run, its
// cost, the CLI's session id and the token by which the MCP endpoint knows it.
// Lives on the main thread; the hub creates, owns and stores all of them.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agents/chat_message.h"
#include "agents/helper.h"
#include "base/date.h"
#include "base/json.h"
#include "base/observed.h"
#include "base/uuid.h"

namespace kv {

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
    bool hasProcess() const;

    // Stops the running turn: an "Angehalten." entry, the CLI ends, the tabs
    // are released and the hub saves. Nothing at all when no turn runs.
    void stop();
    // Ends the CLI child process; the transcript and isRunning stay.
    void shutdown();

private:
    void finishStreaming();
    void releaseTabs();

    std::optional<std::size_t> streamingIndex_;  // assistant message that streamed text grows
    std::map<std::string, std::size_t> toolIndex_;  // CLI tool-use id → index of its tool message
};

}  // namespace kv
