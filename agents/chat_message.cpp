/*
 * Converts transcript entries to JSON and back, and compares them. The picture counts for equality
 * but is not part of the JSON, so an entry that holds one reads back unequal to the original.
 */
#include "agents/chat_message.h"

namespace kv {

namespace {
// Must stand in the order of the Kind enum: rawValue() indexes it with the enum's number and
// kindFromRaw() turns the position found back into a Kind, so "tool" at index 2 is Kind::tool.
constexpr std::string_view kindNames[] = {"user", "assistant", "tool", "error", "info"};
}

std::string_view ChatMessage::rawValue(Kind k) { return kindNames[int(k)]; }

std::optional<ChatMessage::Kind> ChatMessage::kindFromRaw(std::string_view raw) {
    for (int i = 0; i < 5; ++i)
        if (kindNames[i] == raw) return Kind(i);
    return std::nullopt;
}

ChatMessage ChatMessage::fromJson(const Json& j) {
    ChatMessage m;
    m.id = required<Uuid>(j, "id");
    auto kind = kindFromRaw(required<std::string>(j, "kind"));
    if (!kind) throw DecodeError("kind: unknown value");
    m.kind = *kind;
    m.text = required<std::string>(j, "text");
    m.detail = optional<std::string>(j, "detail");
    m.done = required<bool>(j, "done");
    m.failed = required<bool>(j, "failed");
    return m;
}

Json ChatMessage::toJson() const {
    Json j = Json::object();
    put(j, "id", id);
    j["kind"] = std::string(rawValue(kind));
    put(j, "text", text);
    putOptional(j, "detail", detail);
    put(j, "done", done);
    put(j, "failed", failed);
    return j;
}

bool ChatMessage::operator==(const ChatMessage& o) const {
    // Equal pointers, two nulls included, settle it without reading the bytes.
    bool sameImage = image == o.image || (image && o.image && *image == *o.image);
    return id == o.id && kind == o.kind && text == o.text && detail == o.detail && done == o.done &&
           failed == o.failed && sameImage;
}

}  // namespace kv
