// The user's settings and the search engines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace kv {

enum class SearchEngine { duckduckgo, google, ecosia, startpage };

struct SearchEngines {
    static constexpr SearchEngine all[] = {SearchEngine::duckduckgo, SearchEngine::google,
                                           SearchEngine::ecosia, SearchEngine::startpage};
    static std::string_view rawValue(SearchEngine e);
    static std::optional<SearchEngine> fromRaw(std::string_view raw);
    static std::string_view displayName(SearchEngine e);
    // The engine's search address for the query.
    static std::string url(SearchEngine e, std::string_view query);
    // The query percent-encoded for a URL query: RFC 3986 query characters stay,
    // except "&" and "+", which would change the query's meaning.
    static std::string encodeQuery(std::string_view query);
};

struct Settings {
    SearchEngine engine = SearchEngine::duckduckgo;
    bool adblock = true;
    std::int64_t hibernateMinutes = 20;
    std::string claudePath;
    bool showAIPanel = true;
    bool useAPIKey = false;
    std::string userName;

    // The defaults; claudePath is detected afresh at every call.
    static Settings defaults();
    // What detects the CLI's path for the defaults; the program hands in its
    // check at launch. Until then the path is empty.
    static std::function<std::string()>& claudePathDetector();
    // Key by key: a missing, null or ill-typed key takes its default. Throws
    // DecodeError only when the value is not a JSON object.
    static Settings fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const Settings&) const = default;
};

// First word of the account's full name, or "".
std::string defaultUserName();

}  // namespace kv
