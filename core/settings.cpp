/*
 * Turns the user's settings into JSON and back, fills gaps with defaults, and builds search
 * addresses. Reading starts from defaults(), which asks the installed path detector and the
 * account database; usable keys of the JSON then replace their defaults. The engine travels as its
 * rawValue() string, which fromRaw() reverses. The detector is shared by the whole process, so it
 * has to be installed before the first defaults() or fromJson() that should see its path.
 */
#include "core/settings.h"

#include <pwd.h>
#include <unistd.h>

#include "base/text.h"

namespace kv {

std::string_view SearchEngines::rawValue(SearchEngine e) {
    switch (e) {
        case SearchEngine::duckduckgo: return "duckduckgo";
        case SearchEngine::google: return "google";
        case SearchEngine::ecosia: return "ecosia";
        case SearchEngine::startpage: return "startpage";
    }
    return "duckduckgo";
}

std::optional<SearchEngine> SearchEngines::fromRaw(std::string_view raw) {
    // Searching by rawValue() keeps both directions in step, but an enumerator left out of this
    // list could be written and not read back. The match is exact: "Google" finds nothing.
    for (auto e : all)
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}

std::string_view SearchEngines::displayName(SearchEngine e) {
    switch (e) {
        case SearchEngine::duckduckgo: return "DuckDuckGo";
        case SearchEngine::google: return "Google";
        case SearchEngine::ecosia: return "Ecosia";
        case SearchEngine::startpage: return "Startpage";
    }
    return "DuckDuckGo";
}

std::string SearchEngines::encodeQuery(std::string_view query) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(query.size() * 3);
    // The bytes are unsigned so that c >> 4 stays within 0 to 15 for UTF-8 bytes above 127. "ä b"
    // holds C3 A4 20 62 and becomes "%C3%A4%20b"; a literal "%" becomes "%25".
    for (unsigned char c : query) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string_view("-._~!$'()*,;=:@/?").find(char(c)) != std::string_view::npos;
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string SearchEngines::url(SearchEngine e, std::string_view query) {
    std::string prefix;
    switch (e) {
        case SearchEngine::duckduckgo: prefix = "https://duckduckgo.com/?q="; break;
        case SearchEngine::google: prefix = "https://www.google.com/search?q="; break;
        case SearchEngine::ecosia: prefix = "https://www.ecosia.org/search?q="; break;
        case SearchEngine::startpage: prefix = "https://www.startpage.com/do/search?q="; break;
    }
    return prefix + encodeQuery(query);
}

std::string defaultUserName() {
    // The full name is the first comma-separated field of the account's GECOS.
    struct passwd* pw = getpwuid(getuid());
    if (!pw || !pw->pw_gecos) return "";
    std::string gecos = pw->pw_gecos;
    // Without a comma find() gives npos and the whole field stays. "Jane Doe,Room 12" becomes
    // "Jane Doe", whose first non-empty word is "Jane".
    gecos = gecos.substr(0, gecos.find(','));
    for (auto& word : splitKeepingEmpty(gecos, ' '))
        if (!word.empty()) return word;
    return "";
}

std::function<std::string()>& Settings::claudePathDetector() {
    // Callers assign through the returned reference. It must hold something callable, since
    // defaults() calls it unchecked and an empty std::function throws.
    static std::function<std::string()> detector = [] { return std::string(); };
    return detector;
}

Settings Settings::defaults() {
    Settings s;
    s.claudePath = claudePathDetector()();
    s.userName = defaultUserName();
    return s;
}

Settings Settings::fromJson(const Json& j) {
    requireObject(j);
    Settings d = defaults();
    Settings s = d;
    s.engine = d.engine;
    if (auto it = j.find("engine"); it != j.end() && it->is_string())
        if (auto e = SearchEngines::fromRaw(it->get<std::string>())) s.engine = *e;
    s.adblock = tolerant<bool>(j, "adblock", d.adblock);
    s.hibernateMinutes = tolerant<std::int64_t>(j, "hibernateMinutes", d.hibernateMinutes);
    s.claudePath = tolerant<std::string>(j, "claudePath", d.claudePath);
    s.showAIPanel = tolerant<bool>(j, "showAIPanel", d.showAIPanel);
    s.useAPIKey = tolerant<bool>(j, "useAPIKey", d.useAPIKey);
    s.userName = tolerant<std::string>(j, "userName", d.userName);
    return s;
}

// These keys have to match the ones fromJson() reads; a key renamed only here would load as its
// default.
Json Settings::toJson() const {
    return Json{{"engine", std::string(SearchEngines::rawValue(engine))},
                {"adblock", adblock},
                {"hibernateMinutes", hibernateMinutes},
                {"claudePath", claudePath},
                {"showAIPanel", showAIPanel},
                {"useAPIKey", useAPIKey},
                {"userName", userName}};
}

}  // namespace kv
