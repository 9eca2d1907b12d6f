// Sending a message: the transcript entry, the context around the text, and
// the line on the CLI child's standard input.
#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "agents/cli_child.h"
#include "agents/cli_launch.h"
#include "base/text.h"
#include "core/browser.h"
#include "core/typed_passwords.h"

namespace kv {
namespace {

constexpr std::size_t titleLength = 60;

}  // namespace

// The follow-up branch returns first, so a follow-up never carries the page line. A spoken
// follow-up "Stopp" becomes "(Nachtrag, während du arbeitest:) (Der Nutzer sagt per Sprache:)
// Stopp".
std::string ChatSession::prompt(const std::string& text, bool spoken, bool followUp,
                                const std::optional<PageRef>& page) {
    std::string out = spoken ? "(Der Nutzer sagt per Sprache:) " + text : text;
    if (followUp) return "(Nachtrag, während du arbeitest:) " + out;
    if (page) return "[Der Nutzer schaut gerade auf Tab " + page->tabID + ": „" + page->title + "“ – " + page->url + "]\n\n" + out;
    return out;
}

void ChatSession::send(const std::string& text, bool includePage, bool spoken) {
    std::string trimmed = trimBlanksAndNewlines(text);
    if (trimmed.empty()) return;
    // Read before isRunning is set further down; after that, every message would look like a
    // follow-up.
    const bool followUp = isRunning.get();
    // Has to come before the append, since only an empty transcript takes its title from the
    // message.
    if (messages->empty()) title.set(graphemePrefix(trimmed, titleLength));
    // Closes an answer still being streamed, so that later text starts a new entry below this
    // message instead of growing the one above it.
    finishStreaming();

    ChatMessage user;
    user.kind = ChatMessage::Kind::user;
    user.text = trimmed;
    // A message that is both shows only "gesprochen", while the prompt carries both markers.
    if (spoken)
        user.detail = "gesprochen";
    else if (followUp)
        user.detail = "nachgereicht";
    user.done = true;
    appendMessage(std::move(user));
    lastActivity = Date::now();

    std::optional<PageRef> page;
    if (!followUp && includePage) {
        auto tab = Browser::shared().selected();
        if (tab && tab->url.get()) {
            currentTabID.set(tab->id);
            // A form sent with GET carries a typed password in the address,
            // and a page can put it into its title.
            page = PageRef{tab->shortId(), TypedPasswords::redactTitle(tab->displayTitle()),
                           TypedPasswords::redact(*tab->url.get())};
        }
    }
    std::string line = prompt(trimmed, spoken, followUp, page);
    // Set before the launch is even tried, so a message sent meanwhile already counts as a
    // follow-up.
    isRunning.set(true);

    spawn(deliver(shared_from_this(), {std::move(line)}));
    AgentHub::shared().save();
}

// The shared pointer and the lines are taken by value: they must outlive the caller across the
// suspensions.
Task<void> ChatSession::deliver(std::shared_ptr<ChatSession> self, std::vector<std::string> lines) {
    co_await yieldToMain();  // the caller finishes (and saves) first
    std::string failure;
    try {
        co_await self->ensureProcess();
    } catch (const LaunchAbandoned&) {
        // An abandoned launch is no failure, so it leaves no error entry.
        co_return;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unbekannter Fehler";
    }
    if (!failure.empty()) {
        self->fail(notStarted + failure);
        co_return;
    }
    for (const auto& line : lines) self->write(line);
}

void ChatSession::write(const std::string& prompt) {
    if (!process_ || !process_->hasInput()) return;
    Json block = Json::object();
    block["type"] = "text";
    block["text"] = prompt;
    Json message = Json::object();
    message["role"] = "user";
    message["content"] = Json::array({block});
    Json line = Json::object();
    line["type"] = "user";
    line["message"] = std::move(message);
    process_->write(dumpJson(line) + "\n");
    // Kept until the next result, so that retryWithoutResume() can send the same finished prompt
    // again.
    unanswered_.push_back(prompt);
}

}  // namespace kv
