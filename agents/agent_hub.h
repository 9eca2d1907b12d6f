// The hub: the one owner of the helpers, the triggers and the conversations,
// and of the choice of the conversation shown in the assistant panel.
//
// Files in the data folder: "helpers.json" and "triggers.json", written by a
// pass every 2 seconds when their encoded bytes changed, and "chats.json",
// written by save() with the first 80 conversations. A file that cannot be
// read is moved aside (".defekt") before anything replaces it.
//
// Main thread only. Nothing here reports errors to its callers.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/chat_session.h"
#include "agents/helper.h"
#include "agents/trigger.h"
#include "base/observed.h"
#include "base/task.h"
#include "base/uuid.h"

namespace kv {

class AgentHub {
public:
    static constexpr std::size_t savedSessionLimit = 80;
    static constexpr unsigned persistIntervalMs = 2000;

    // The hub of the process, made on first use; its persist timer runs from
    // then on.
    static AgentHub& shared();
    // For tests: drops the shared hub and its timer; the next shared() reads
    // the data folder anew.
    static void resetSharedForTesting();

    // Reads and migrates the three files; writes nothing. Without the timer
    // (tests) nothing is written until persistIfChanged() or save().
    explicit AgentHub(bool startTimer = false);
    ~AgentHub();
    AgentHub(const AgentHub&) = delete;
    AgentHub& operator=(const AgentHub&) = delete;

    Observed<std::vector<Helper>> helpers;    // the first is the default helper
    Observed<std::vector<Trigger>> triggers;
    Observed<std::vector<std::shared_ptr<ChatSession>>> sessions;  // newest first
    Observed<std::optional<Uuid>> panelSessionID;

    // The conversation shown in the panel; makes one when there is none.
    std::shared_ptr<ChatSession> panelSession();
    // Shows the helper in the panel: the empty, idle panel conversation is
    // handed over to it, otherwise a new conversation is made.
    void switchPanel(const Uuid& helperID);
    // A new conversation at the front that becomes the panel conversation;
    // without a helper id, of the first helper.
    std::shared_ptr<ChatSession> newChat(std::optional<Uuid> helperID = std::nullopt);
    // Ends a conversation (its child, its turn and its claims on tabs),
    // removes and forgets it, keeps a panel conversation and saves.
    void deleteSession(const std::shared_ptr<ChatSession>& session);

    // Replaces the helper with the same id, or appends it.
    void update(const Helper& helper);
    // Removes a helper with its triggers, as the helper editor does; never
    // the last helper. False when nothing was removed. Its conversations stay.
    bool removeHelper(const Uuid& id);

    // The helper with that id, else the first helper, else the first
    // built-in helper.
    Helper helper(std::optional<Uuid> id) const;
    std::shared_ptr<ChatSession> session(std::optional<Uuid> id) const;
    std::shared_ptr<ChatSession> session(std::string_view token) const;

    // Appends a note, unchanged, to the helper's memory; unknown helper: nothing.
    void remember(const std::string& text, const Uuid& helperID);

    // Writes the first 80 conversations to "chats.json".
    void save();
    // Writes "helpers.json" and "triggers.json" whose encoded bytes differ
    // from those of the last attempt.
    void persistIfChanged();
    // At quit: ends every CLI process and writes all three files.
    void shutdownAll();

    // The scheduler: runs the enabled triggers that run at launch, then every
    // 30 seconds (and once at once) runs the due triggers and ends the CLI
    // processes of conversations idle for more than 600 seconds. Once.
    void startScheduler();
    // One pass of the scheduler; the timer calls it.
    void tick();
    // Starts one run of the trigger in a new background conversation, unless
    // a conversation with the trigger's title as its origin is still running.
    // Either way the stored trigger's last run becomes now.
    void run(const Trigger& trigger);
    // Hands the task to another helper in a silent background conversation
    // and waits for its answer, at most 15 minutes. Never fails.
    Task<std::string> delegate(std::string task, Uuid helperID, std::string name);

    static constexpr unsigned schedulerIntervalMs = 30'000;
    static constexpr double idleProcessSeconds = 600;
    static constexpr double delegationLimitSeconds = 900;
    // The wall clock of the scheduler and of delegation; tests set it.
    std::function<Date()> clock = [] { return Date::now(); };

    // Posts a desktop notification; without a notification server, nothing.
    static void notify(const std::string& title, const std::string& body);

    // Brings stored helpers to the current record version, completing them
    // from the built-in helper of the same name.
    static std::vector<Helper> migrate(std::vector<Helper> helpers);

private:
    std::map<std::string, std::string, std::less<>> written_;  // file → bytes of the last attempt
    unsigned timer_ = 0;
    unsigned schedulerTimer_ = 0;
};

}  // namespace kv
