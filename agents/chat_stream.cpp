// The interpreter of the CLI's stream-JSON output: streamed text, answer
// blocks, tool lines and their results, the session id, the cost and the end
// of a turn.
#include <cmath>

#include "agents/activity_lines.h"
#include "agents/agent_hub.h"
#include "agents/answer_events.h"
#include "agents/chat_session.h"
#include "base/base64.h"
#include "base/text.h"

namespace kv {
namespace {

// Both lengths are limits for graphemePrefix(), not byte counts.
constexpr std::size_t detailLength = 160;
constexpr std::size_t notificationLength = 180;
// Searched for as a part of the CLI's error texts, so words before or after it do not matter.
constexpr std::string_view resumeMissing = "No conversation found with session ID";

// The pointer leads into the given object and is valid only as long as that object lives
// unchanged. The helpers below pass such pointers on, which spares copies of large events.
const Json* member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing key and a value of another type both give null, so callers need just one check.
const std::string* stringMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

const Json* objectMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

// An array whose every element is an object, else nothing.
const Json* objectArray(const Json* value) {
    // Accepts null, so the result of member() can be passed straight in.
    if (!value || !value->is_array()) return nullptr;
    // One stray element rejects the whole array; in return, callers can look up keys in each block
    // without checking its type.
    for (const auto& element : *value)
        if (!element.is_object()) return nullptr;
    return value;
}

// The content blocks of an event's "message".
const Json* messageContent(const Json& event) {
    const Json* message = objectMember(event, "message");
    return message ? objectArray(member(*message, "content")) : nullptr;
}

// Only a real boolean counts: the string "true" or the number 1 gives false.
bool isTrue(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::vector<std::string> errorTexts(const Json& event) {
    std::vector<std::string> out;
    if (const Json* errors = member(event, "errors"); errors && errors->is_array())
        for (const auto& e : *errors)
            if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

}  // namespace

// For an image block followed by the text blocks "a" and "b" this gives "a"; with images alone it
// gives nothing.
std::optional<std::string> ChatSession::resultText(const Json& content) {
    if (content.is_string()) return content.get<std::string>();
    if (const Json* blocks = objectArray(&content))
        for (const auto& block : *blocks) {
            const std::string* type = stringMember(block, "type");
            const std::string* text = stringMember(block, "text");
            if (type && *type == "text" && text) return *text;
        }
    return std::nullopt;
}

// Picks the handler by the event's "type"; events of other types, or without one, change nothing.
void ChatSession::handle(const Json& event) {
    if (!event.is_object() || event.empty()) return;
    const std::string* type = stringMember(event, "type");
    if (!type) return;
    if (*type == "system") {
        const std::string* subtype = stringMember(event, "subtype");
        if (!subtype || *subtype != "init") return;
        // Goes into the stored record with the next save; retryWithoutResume() drops it when the
        // CLI no longer knows it.
        if (const std::string* session = stringMember(event, "session_id")) claudeSessionID.set(*session);
    } else if (*type == "stream_event") {
        handleStreamEvent(event);
    } else if (*type == "assistant") {
        handleAssistant(event);
    } else if (*type == "user") {
        handleToolResults(event);
    } else if (*type == "result") {
        handleResult(event);
    }
}

void ChatSession::handleStreamEvent(const Json& event) {
    // Comes before the checks, so even a stream event without text marks the turn as running.
    isRunning.set(true);
    const Json* inner = objectMember(event, "event");
    if (!inner) return;
    const std::string* innerType = stringMember(*inner, "type");
    if (!innerType || *innerType != "content_block_delta") return;
    const Json* delta = objectMember(*inner, "delta");
    if (!delta) return;
    const std::string* deltaType = stringMember(*delta, "type");
    const std::string* text = stringMember(*delta, "text");
    if (!deltaType || *deltaType != "text_delta" || !text) return;

    // With the deltas "Hal" and "lo", the first takes the other branch and appends an entry, the
    // second grows that entry to "Hallo". The entry stays not done until finishStreaming().
    if (streamingIndex_ && *streamingIndex_ < messages->size()) {
        // In place: a delta costs its own length, not the transcript's.
        messages.mutate([&](auto& list) { list[*streamingIndex_].text += *text; });
    } else {
        ChatMessage answer;
        answer.kind = ChatMessage::Kind::assistant;
        answer.text = *text;
        appendMessage(std::move(answer));
        streamingIndex_ = messages->size() - 1;
    }
    answerEvents().text.emit(*text, *this);
}

// Handles complete blocks in their order. Text either replaces the open streamed entry or, if
// nothing was streamed, becomes a finished entry of its own, so the same answer does not appear
// twice.
void ChatSession::handleAssistant(const Json& event) {
    const Json* content = messageContent(event);
    if (!content) return;
    for (const auto& block : *content) {
        const std::string* type = stringMember(block, "type");
        if (!type) continue;
        if (*type == "text") {
            const std::string* given = stringMember(block, "text");
            std::string text = given ? *given : std::string();
            answerEvents().blockComplete.emit(*this);
            if (streamingIndex_ && *streamingIndex_ < messages->size()) {
                // The complete block wins over the pieces streamed before.
                messages.mutate([&](auto& list) { list[*streamingIndex_].text = std::move(text); });
            } else if (!text.empty()) {
                ChatMessage answer;
                answer.kind = ChatMessage::Kind::assistant;
                answer.text = std::move(text);
                answer.done = true;
                appendMessage(std::move(answer));
            }
            // Without this, the deltas of the next text block would grow the entry just completed.
            finishStreaming();
        } else if (*type == "tool_use") {
            // Ends the answer before the tool line is added, so text that follows the tool gets
            // its own entry below it.
            finishStreaming();
            const std::string* name = stringMember(block, "name");
            const Json* input = objectMember(block, "input");
            ChatMessage tool;
            tool.kind = ChatMessage::Kind::tool;
            tool.text = Tools::describe(name ? *name : "?", input ? *input : Json::object());
            appendMessage(std::move(tool));
            // The result arrives in a later event and names only this id; the index leads back to
            // the entry that is still waiting.
            if (const std::string* toolID = stringMember(block, "id")) toolIndex_[*toolID] = messages->size() - 1;
        }
    }
}

// Completes the entries made by handleAssistant(). Results whose id is not in toolIndex_ are
// skipped.
void ChatSession::handleToolResults(const Json& event) {
    const Json* content = messageContent(event);
    if (!content) return;
    for (const auto& block : *content) {
        const std::string* type = stringMember(block, "type");
        if (!type || *type != "tool_result") continue;
        const std::string* toolID = stringMember(block, "tool_use_id");
        if (!toolID) continue;
        auto found = toolIndex_.find(*toolID);
        if (found == toolIndex_.end() || found->second >= messages->size()) continue;
        const std::size_t index = found->second;

        const Json* result = member(block, "content");
        std::optional<std::string> detail;
        // A result without text leaves this unset, and the assignment below then clears the
        // entry's detail.
        if (result)
            if (auto text = resultText(*result)) detail = graphemePrefix(*text, detailLength);
        // The first image block decides; one without "source"/"data" leaves the picture as it was.
        std::optional<std::shared_ptr<const std::string>> image;
        if (const Json* blocks = objectArray(result))
            for (const auto& b : *blocks) {
                const std::string* blockType = stringMember(b, "type");
                if (!blockType || *blockType != "image") continue;
                if (const Json* source = objectMember(b, "source"))
                    if (const std::string* data = stringMember(*source, "data")) {
                        auto bytes = base64Decode(*data);
                        // Three outcomes: unset keeps the entry's picture, a null pointer (data
                        // that does not decode) removes it, and decoded bytes replace it.
                        image = bytes ? std::make_shared<const std::string>(std::move(*bytes)) : nullptr;
                    }
                break;
            }
        const bool failed = isTrue(block, "is_error");
        messages.mutate([&](auto& list) {
            auto& m = list[index];
            m.done = true;
            m.failed = failed;
            m.detail = std::move(detail);
            if (image) m.image = std::move(*image);
        });
    }
}

// Ends the turn, in a fixed order: cost first, then a possible retry, which must still find
// unanswered_ filled and isRunning set, and only then the error entry, the cleanup and the save.
void ChatSession::handleResult(const Json& event) {
    finishStreaming();
    lastActivity = Date::now();
    // The CLI reports the running total of its process: only the growth since
    // its previous result is new. A total that went down starts afresh. A
    // negative total, or a sum that is no finite amount (stored as null, it
    // would make the conversations file unreadable), is not taken.
    if (const Json* total = member(event, "total_cost_usd"); total && total->is_number()) {
        double value = total->get<double>();
        // Example: with 2.00 stored, a first total of 0.30 fixes the base at 2.00 and gives 2.30;
        // a total of 0.50 then gives 2.50, not 2.80. If the total drops to 0.10, the base becomes
        // 2.50 and the cost 2.60.
        double base = (!childCostBase_ || value < childCost_) ? cost.get() : *childCostBase_;
        // Base, total and cost change together or not at all, so a rejected total does not disturb
        // the next calculation.
        if (value >= 0 && std::isfinite(base + value)) {
            childCostBase_ = base;
            childCost_ = value;
            cost.set(base + value);
        }
    }

    if (isTrue(event, "is_error")) {
        // On a retry the turn simply goes on: no error entry, no release of the tabs, no
        // notification.
        if (retryWithoutResume(event)) return;
        const std::string* result = stringMember(event, "result");
        std::string text;
        if (result && !result->empty()) {
            text = *result;
        } else {
            // Joins the error texts with line breaks; if only blanks remain, the subtype or a
            // general sentence stands in, so the entry is not empty.
            for (const auto& e : errorTexts(event)) text += (text.empty() ? "" : "\n") + e;
            if (trimBlanksAndNewlines(text).empty()) {
                const std::string* subtype = stringMember(event, "subtype");
                text = subtype ? "Claude meldet einen Fehler (" + *subtype + ")." : "Claude meldet einen Fehler.";
            }
        }
        ChatMessage error;
        error.kind = ChatMessage::Kind::error;
        error.text = std::move(text);
        error.done = true;
        appendMessage(std::move(error));
    }

    isRunning.set(false);
    // The result settles the lines written so far; kept, they would be sent again by a later
    // retry.
    unanswered_.clear();
    releaseTabs();
    if (background.get()) {
        if (!silent.get()) notifyEnd();
        // A background run gives up its child after its turn; other conversations keep theirs for
        // the next message.
        shutdown();
    }
    AgentHub::shared().save();
}

// Returns true only if the messages are on their way again; on false the caller shows the error
// and ends the turn.
bool ChatSession::retryWithoutResume(const Json& event) {
    if (!childResumes_) return false;
    const std::string* reason = stringMember(event, "startup_failure_reason");
    bool missing = reason && *reason == "resume_target_not_found";
    // The reason field, any of the error texts or the result text is enough on its own.
    for (const auto& e : errorTexts(event)) missing = missing || e.find(resumeMissing) != std::string::npos;
    if (const std::string* result = stringMember(event, "result"))
        missing = missing || result->find(resumeMissing) != std::string::npos;
    if (!missing) return false;

    // The CLI no longer has the stored session: forget it and send the
    // waiting messages once more to a fresh child. That child does not
    // resume, so a second failure is shown and ends the turn.
    claudeSessionID.set(std::nullopt);
    AgentHub::shared().save();
    // A moved-from vector has no guaranteed content, hence the clear() that follows.
    auto lines = std::move(unanswered_);
    unanswered_.clear();
    if (lines.empty()) return false;
    // The old child must be gone before deliver() runs, otherwise the lines could go to it instead
    // of a fresh one.
    shutdown();
    spawn(deliver(shared_from_this(), std::move(lines)));
    return true;
}

void ChatSession::notifyEnd() {
    std::string body = "Fertig.";
    const auto& list = messages.get();
    // Searches from the end, so the latest answer becomes the body; "Fertig." remains if there is
    // none.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->kind == ChatMessage::Kind::assistant) {
            body = graphemePrefix(it->text, notificationLength);
            break;
        }
    const std::string& label = origin.get() ? *origin.get() : title.get();
    AgentHub::notify(helper().name + ": " + label, body);
}

}  // namespace kv
