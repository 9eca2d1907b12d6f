/*
 * Wraps nlohmann-json's dump and parse so that malformed input text ends in an empty optional, not
 * an exception.
 */
#include "base/json.h"

namespace kv {

std::string dumpJson(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<Json> parseJson(std::string_view text) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

}  // namespace kv
