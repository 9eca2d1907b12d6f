// One entry of a conversation's transcript.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/uuid.h"

namespace kv {

struct ChatMessage {
    enum class Kind { user, assistant, tool, error, info };

    Uuid id = Uuid::random();
    Kind kind = Kind::user;
    std::string text;
    std::optional<std::string> detail;
    bool done = false;
    bool failed = false;
    // The JPEG a tool returned; kept in memory only, never written. Shared, so
    // copying a transcript does not copy its pictures.
    std::shared_ptr<const std::string> image;

    static std::string_view rawValue(Kind k);
    static std::optional<Kind> kindFromRaw(std::string_view raw);

    // Every key but "detail" is required; a kind other than the five fails.
    static ChatMessage fromJson(const Json& j);
    Json toJson() const;

    // All seven fields; pictures compare by their bytes.
    bool operator==(const ChatMessage& o) const;
};

}  // namespace kv
