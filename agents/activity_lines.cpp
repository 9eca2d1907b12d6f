#include "agents/activity_lines.h"

#include <glib.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/text.h"

namespace kv::Tools {
namespace {

constexpr std::string_view kOpenQuote = "\u201E";   // „
constexpr std::string_view kCloseQuote = "\u201C";  // “

const Json* member(const Json& input, const char* key) {
    if (!input.is_object()) return nullptr;
    auto it = input.find(key);
    return it == input.end() ? nullptr : &*it;
}

bool isString(const Json& input, const char* key) {
    auto* v = member(input, key);
    return v && v->is_string();
}

// A string argument; anything else counts as the empty string.
std::string str(const Json& input, const char* key) {
    auto* v = member(input, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::string inQuotes(std::string_view text) {
    std::string out(kOpenQuote);
    out += text;
    out += kCloseQuote;
    return out;
}

// An integer argument: JSON integers in 64-bit range and floats without a
// fraction.
std::optional<std::int64_t> integer(const Json* v) {
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) return std::int64_t(d);
    }
    return std::nullopt;
}

// A coordinate cut toward zero; values beyond 64 bits stop at its ends.
std::int64_t truncated(const Json& v) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                           : std::int64_t(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    double d = std::trunc(v.get<double>());
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(d);
}

// "[n]" for an element number, "(x, y)" for a point, else "".
std::string elementLabel(const Json& input) {
    if (auto n = integer(member(input, "element"))) return "[" + std::to_string(*n) + "]";
    auto* x = member(input, "x");
    auto* y = member(input, "y");
    if (x && y && x->is_number() && y->is_number())
        return "(" + std::to_string(truncated(*x)) + ", " + std::to_string(truncated(*y)) + ")";
    return "";
}

// The short form of an argument that is usually an address: host and the
// start of the path, or the text itself in quotes.
std::string shortForm(const Json* value) {
    std::string s = value && value->is_string() ? value->get<std::string>() : std::string();
    GUri* uri = g_uri_parse(s.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr);
    if (uri) {
        const char* host = g_uri_get_host(uri);
        if (host && *host) {
            std::string out = host;
            const char* path = g_uri_get_path(uri);
            char* decoded = g_uri_unescape_string(path, nullptr);
            std::string plain = decoded ? validUtf8(decoded) : std::string(path);
            g_free(decoded);
            if (graphemeCount(plain) >= 2) out += graphemePrefix(plain, 30);
            g_uri_unref(uri);
            return out;
        }
        g_uri_unref(uri);
    }
    return inQuotes(graphemePrefix(s, 50));
}

// The last component of a file path: after the last "/", trailing slashes
// ignored; "/" for a path of slashes only, "" for an empty path.
std::string lastPathComponent(std::string_view path) {
    if (path.empty()) return "";
    auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return "/";
    auto trimmed = path.substr(0, end + 1);
    auto slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

// The part after the last "__"; the whole name when it has none.
std::string_view bareName(std::string_view name) {
    std::size_t start = 0;
    for (std::size_t at = name.find("__"); at != std::string_view::npos; at = name.find("__", at + 2)) start = at + 2;
    return name.substr(start);
}

struct Call {
    const Json& input;
    std::string t;  // the element label
    std::string s(const char* key) const { return str(input, key); }
};

using Line = std::function<std::string(const Call&)>;

std::string fixed(const char* text) { return text; }

const std::unordered_map<std::string_view, Line>& lines() {
    static const std::unordered_map<std::string_view, Line> table = [] {
        std::vector<std::pair<std::vector<std::string_view>, Line>> rows = {
            // Browser tools.
            {{"look", "screenshot"}, [](const Call&) { return fixed("Sieht sich die Seite an"); }},
            {{"read_page"}, [](const Call&) { return fixed("Liest die Seite"); }},
            {{"tabs_list"}, [](const Call&) { return fixed("Schaut sich die Tabs an"); }},
            {{"tab_open"}, [](const Call& c) { return "Öffnet " + shortForm(member(c.input, "url")); }},
            {{"tab_switch"}, [](const Call&) { return fixed("Wechselt den Tab"); }},
            {{"tab_close"}, [](const Call&) { return fixed("Schließt einen Tab"); }},
            {{"navigate"}, [](const Call& c) { return "Geht zu " + shortForm(member(c.input, "url")); }},
            {{"history"},
             [](const Call& c) {
                 auto action = c.s("action");
                 if (action == "back") return fixed("Geht zurück");
                 if (action == "forward") return fixed("Geht vorwärts");
                 return fixed("Lädt neu");
             }},
            {{"click"},
             [](const Call& c) {
                 auto* d = member(c.input, "double");
                 bool twice = d && d->is_boolean() && d->get<bool>();
                 return (twice ? "Doppelklickt auf " : "Klickt auf ") + c.t;
             }},
            {{"hover"}, [](const Call& c) { return "Zeigt auf " + c.t; }},
            {{"drag"}, [](const Call&) { return fixed("Zieht etwas mit der Maus"); }},
            {{"type"},
             [](const Call& c) {
                 auto line = "Tippt " + inQuotes(graphemePrefix(c.s("text"), 40));
                 if (!c.t.empty()) line += " in " + c.t;
                 return line;
             }},
            {{"fill_form"},
             [](const Call& c) {
                 auto* f = member(c.input, "fields");
                 std::size_t n = f && f->is_array() ? f->size() : 0;
                 return "Füllt ein Formular aus (" + std::to_string(n) + " Felder)";
             }},
            {{"select_option"}, [](const Call& c) { return "Wählt " + inQuotes(c.s("value")); }},
            {{"press_key"}, [](const Call& c) { return "Drückt " + c.s("key"); }},
            {{"scroll"},
             [](const Call& c) {
                 std::string direction = isString(c.input, "direction") ? c.s("direction") : "down";
                 std::string words;
                 if (direction == "down") words = "nach unten";
                 else if (direction == "up") words = "nach oben";
                 else if (direction == "top") words = "ganz nach oben";
                 else if (direction == "bottom") words = "ganz nach unten";
                 return "Scrollt " + words;
             }},
            {{"find_text"}, [](const Call& c) { return "Sucht " + inQuotes(c.s("text")) + " auf der Seite"; }},
            {{"wait"}, [](const Call&) { return fixed("Wartet kurz"); }},
            {{"wait_for"}, [](const Call& c) { return "Wartet auf " + inQuotes(c.s("text")); }},
            {{"get_links"}, [](const Call&) { return fixed("Sammelt die Links"); }},
            {{"get_tables"}, [](const Call&) { return fixed("Liest die Tabellen"); }},
            {{"save_pdf"}, [](const Call&) { return fixed("Speichert die Seite als PDF"); }},
            {{"history_search"}, [](const Call& c) { return "Durchsucht deinen Verlauf nach " + inQuotes(c.s("query")); }},
            {{"bookmarks"},
             [](const Call& c) {
                 return c.s("action") == "add" ? fixed("Setzt ein Lesezeichen") : fixed("Schaut in deine Lesezeichen");
             }},
            {{"clipboard"}, [](const Call&) { return fixed("Legt Text in deine Zwischenablage"); }},
            {{"remember"}, [](const Call& c) { return "Merkt sich: " + graphemePrefix(c.s("text"), 60); }},
            {{"notify"}, [](const Call&) { return fixed("Schickt dir eine Mitteilung"); }},
            {{"passwords_list"}, [](const Call&) { return fixed("Schaut in den Passwort-Speicher"); }},
            {{"login_fill"},
             [](const Call& c) {
                 std::string line = "Meldet sich an";
                 if (isString(c.input, "username")) line += " als " + c.s("username");
                 return line;
             }},
            {{"password_create"},
             [](const Call& c) {
                 return "Erzeugt ein Passwort für " +
                        (isString(c.input, "username") ? c.s("username") : std::string("ein neues Konto"));
             }},
            {{"password_fill"}, [](const Call& c) { return "Tippt das Passwort in " + c.t; }},
            {{"password_save"}, [](const Call&) { return fixed("Speichert einen Zugang"); }},
            {{"run_js"}, [](const Call&) { return fixed("Führt ein Skript auf der Seite aus"); }},
            {{"download"}, [](const Call& c) { return "Lädt " + shortForm(member(c.input, "url")) + " herunter"; }},
            {{"upload_file"},
             [](const Call& c) {
                 return "Lädt " +
                        (isString(c.input, "path") ? lastPathComponent(c.s("path")) : std::string("eine Datei")) +
                        " hoch";
             }},
            {{"delegate"},
             [](const Call& c) {
                 return "Gibt an " + (isString(c.input, "helper") ? c.s("helper") : std::string("einen Helfer")) +
                        " ab: " + graphemePrefix(c.s("task"), 50);
             }},
            {{"trigger_create"}, [](const Call& c) { return "Richtet einen Auslöser ein: " + c.s("title"); }},
            {{"trigger_list"}, [](const Call&) { return fixed("Schaut sich die Auslöser an"); }},
            // Built-in tools of the Claude Code CLI.
            {{"WebSearch"}, [](const Call& c) { return "Sucht im Netz: " + c.s("query"); }},
            {{"WebFetch"}, [](const Call& c) { return "Ruft " + shortForm(member(c.input, "url")) + " ab"; }},
            {{"Bash"}, [](const Call& c) { return "Terminal: " + graphemePrefix(c.s("command"), 50); }},
            {{"Read"}, [](const Call& c) { return "Liest " + lastPathComponent(c.s("file_path")); }},
            {{"Write", "Edit"}, [](const Call& c) { return "Schreibt " + lastPathComponent(c.s("file_path")); }},
            {{"Glob", "Grep"}, [](const Call&) { return fixed("Sucht Dateien"); }},
            {{"Skill"},
             [](const Call& c) {
                 return "Nutzt die Fähigkeit " + inQuotes(isString(c.input, "skill") ? c.s("skill") : c.s("name"));
             }},
            // Cluster tools.
            {{"status"}, [](const Call&) { return fixed("Schaut auf vask nach dem Zustand"); }},
            {{"auftraege"}, [](const Call&) { return fixed("Schaut sich die vask-Aufträge an"); }},
            {{"log"}, [](const Call& c) { return "Liest die Ausgabe von " + c.s("name"); }},
            {{"ls"}, [](const Call& c) { return "Schaut in die Ablage " + c.s("pfad"); }},
            {{"auftrag"}, [](const Call& c) { return "Möchte auf vask starten: " + c.s("titel"); }},
            // An outside messaging and phone service a user may have configured.
            {{"vep_anrufen"}, [](const Call&) { return fixed("Ruft dich über Tovrek an"); }},
            {{"vep_benachrichtigen", "vep_nachricht"},
             [](const Call&) { return fixed("Schickt dir über Tovrek eine Nachricht"); }},
        };
        std::unordered_map<std::string_view, Line> map;
        for (auto& [names, line] : rows)
            for (auto name : names) map.emplace(name, line);
        return map;
    }();
    return table;
}

}  // namespace

std::string describe(std::string_view name, const Json& input) {
    auto bare = bareName(name);
    auto it = lines().find(bare);
    if (it == lines().end()) return std::string(bare);
    return it->second(Call{input, elementLabel(input)});
}

}  // namespace kv::Tools
