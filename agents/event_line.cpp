/*
 * Parses a line with simdjson and copies the result into a Json value, falling back to the slower
 * Json parser when simdjson refuses it. Both routes accept only an object at the root.
 */
#include "agents/event_line.h"

#include <simdjson.h>

namespace kv {
namespace {

Json toJson(simdjson::dom::element e) {
    using Type = simdjson::dom::element_type;
    switch (e.type()) {
        case Type::OBJECT: {
            Json object = Json::object();
            // Assignment by key means that the last of several equal keys wins.
            for (auto field : simdjson::dom::object(e)) object[std::string(field.key)] = toJson(field.value);
            return object;
        }
        case Type::ARRAY: {
            Json array = Json::array();
            for (auto value : simdjson::dom::array(e)) array.push_back(toJson(value));
            return array;
        }
        case Type::STRING: return std::string(std::string_view(e));
        case Type::INT64: return std::int64_t(e);
        case Type::UINT64: return std::uint64_t(e);
        case Type::DOUBLE: return double(e);
        case Type::BOOL: return bool(e);
        case Type::NULL_VALUE: return nullptr;
    }
    return nullptr;
}

}  // namespace

std::optional<Json> parseEventLine(std::string_view line) {
    // Reused per thread to keep its buffers. The parsed elements point into them, so toJson must
    // copy everything before the next parse.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(line.data(), line.size()).get(root) == simdjson::SUCCESS) {
        if (!root.is_object()) return std::nullopt;
        return toJson(root);
    }
    // What simdjson refuses but JSON allows (integers beyond 64 bits) still reads.
    Json value = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
    // Invalid text yields a discarded value, which is not an object either.
    if (!value.is_object()) return std::nullopt;
    return value;
}

}  // namespace kv
