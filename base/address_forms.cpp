#include "base/address_forms.h"

#include <glib.h>
#include <unicode/uchar.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "base/drawn_characters.h"
#include "base/host_forms.h"

namespace kv {
namespace {

// The schemes whose addresses have a host of the network's names, as the
// engine reads them.
constexpr std::array<std::string_view, 6> specialSchemes = {"http", "https", "file", "ws", "wss", "ftp"};

// The length of the scheme the text begins with, 0 without one.
std::size_t schemeLength(std::string_view url) {
    if (url.empty() || !g_ascii_isalpha(url[0])) return 0;
    for (std::size_t i = 1; i < url.size(); ++i) {
        if (url[i] == ':') return i;
        if (!g_ascii_isalnum(url[i]) && url[i] != '+' && url[i] != '-' && url[i] != '.') return 0;
    }
    return 0;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
}

enum class Part { opaque, path, query, fragment };

// Whether the engine writes the byte as an escape in this part of an
// address: every byte beyond ASCII and every control, and in a
// hierarchical address the characters the URL standard escapes there.
bool escapedIn(unsigned char c, Part part, bool special) {
    if (c < 0x20 || c >= 0x7f) return true;
    if (part == Part::opaque) return false;
    if (c == ' ' || c == '"' || c == '<' || c == '>') return true;
    switch (part) {
        case Part::path: return c == '`' || c == '{' || c == '}' || c == '^';
        case Part::query: return special && c == '\'';
        case Part::fragment: return c == '`';
        case Part::opaque: break;
    }
    return false;
}

// "%" is never escaped: an escape already written stays one escape.
void appendEscaped(std::string& out, std::string_view text, Part part, bool special) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (!escapedIn(c, part, special)) {
            out += char(c);
            continue;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
}

// The port as the engine writes it: without leading zeros, none when it is
// the scheme's default. A port the engine refuses stays as written.
std::string portForm(std::string_view port, std::string_view scheme, bool special) {
    std::string out;
    if (port.empty()) return out;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return g_ascii_isdigit(c); })) {
        out += ':';
        appendEscaped(out, port, Part::opaque, special);
        return out;
    }
    std::string_view digits = port.substr(std::min(port.find_first_not_of('0'), port.size() - 1));
    if (digits.size() > 5 || std::stoul(std::string(digits)) > 65535) return ":" + std::string(port);
    constexpr std::pair<std::string_view, std::string_view> defaults[] = {
        {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}, {"ftp", "21"}};
    for (const auto& [s, p] : defaults)
        if (s == scheme && p == digits) return out;
    return ":" + std::string(digits);
}

struct Authority {
    std::string_view user;  // with its "@"
    std::string_view host, port;
};

Authority splitAuthority(std::string_view authority) {
    Authority a;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        a.user = authority.substr(0, at + 1);
        authority.remove_prefix(at + 1);
    }
    a.host = authority;
    const std::size_t hostEnd = authority.starts_with('[') ? authority.find(']') : 0;
    if (auto colon = authority.find(':', hostEnd == std::string_view::npos ? 0 : hostEnd);
        colon != std::string_view::npos) {
        a.host = authority.substr(0, colon);
        a.port = authority.substr(colon + 1);
    }
    return a;
}

// Authority: user information, host and port.
void appendAuthority(std::string& out, std::string_view authority, std::string_view scheme, bool special) {
    const Authority a = splitAuthority(authority);
    appendEscaped(out, a.user, Part::path, special);
    if (special) out += normalHost(a.host);
    else appendEscaped(out, a.host, Part::opaque, special);  // no name the network knows
    out += portForm(a.port, scheme, special);
}

// The byte an escape at i stands for, or -1 when there is none.
int escapedByte(std::string_view text, std::size_t i) {
    if (i + 2 >= text.size() || text[i] != '%' || !g_ascii_isxdigit(text[i + 1]) || !g_ascii_isxdigit(text[i + 2]))
        return -1;
    return g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]);
}

// Whether a character beyond ASCII looks like one of the characters that
// split an address ("／", "∕", "⁄", "？", "：", "․", "﹫" …): a symbol,
// punctuation or a number of another kind whose compatibility form or
// confusable skeleton holds one of them, or a mark drawn across the
// character before it (U+0338 makes "a̸" of "a"). Letters, digits and the
// other marks of a script stay readable, whatever they resemble.
bool looksLikeSyntax(gunichar c) {
    if (u_getCombiningClass(UChar32(c)) == 1) return true;  // overlay marks
    switch (g_unichar_type(c)) {
        case G_UNICODE_CONNECT_PUNCTUATION:
        case G_UNICODE_DASH_PUNCTUATION:
        case G_UNICODE_CLOSE_PUNCTUATION:
        case G_UNICODE_FINAL_PUNCTUATION:
        case G_UNICODE_INITIAL_PUNCTUATION:
        case G_UNICODE_OTHER_PUNCTUATION:
        case G_UNICODE_OPEN_PUNCTUATION:
        case G_UNICODE_CURRENCY_SYMBOL:
        case G_UNICODE_MODIFIER_SYMBOL:
        case G_UNICODE_MATH_SYMBOL:
        case G_UNICODE_OTHER_SYMBOL:
        case G_UNICODE_OTHER_NUMBER: break;
        default: return false;
    }
    // Text repeats its characters: the last answer first, then all known ones.
    thread_local gunichar lastAsked = 0;
    thread_local bool lastAnswer = false;
    if (c == lastAsked) return lastAnswer;
    static std::mutex lock;
    static std::unordered_map<gunichar, bool> known;
    std::lock_guard<std::mutex> held(lock);
    lastAsked = c;
    if (auto it = known.find(c); it != known.end()) return lastAnswer = it->second;
    auto holdsSyntax = [](std::string_view text) { return text.find_first_of("/?#@.:") != std::string_view::npos; };
    char utf8[8];
    const int length = g_unichar_to_utf8(c, utf8);
    char* compatible = g_utf8_normalize(utf8, length, G_NORMALIZE_NFKC);
    bool alike = compatible && holdsSyntax(compatible);
    g_free(compatible);
    if (!alike) {
        UErrorCode status = U_ZERO_ERROR;
        static USpoofChecker* checker = uspoof_open(&status);
        char skeleton[64];
        const int32_t n = uspoof_getSkeletonUTF8(checker, 0, utf8, length, skeleton, sizeof skeleton, &status);
        alike = U_SUCCESS(status) && holdsSyntax(std::string_view(skeleton, std::size_t(n)));
    }
    known.emplace(c, alike);
    return lastAnswer = alike;
}

// Characters that keep their escape: those with a meaning in an address and
// those that look like them, and those a person cannot see or that turn the
// text around.
bool staysEscaped(gunichar c, Readable as) {
    if (c < 0x80 && (as == Readable::editable || std::strchr(";/?:@&=+$,#%", int(c)))) return true;
    if (WrittenForms::drawsNothing(c)) return true;
    switch (g_unichar_type(c)) {
        case G_UNICODE_CONTROL:
        case G_UNICODE_FORMAT:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR: return true;
        case G_UNICODE_SPACE_SEPARATOR: return c != ' ';
        default: return c >= 0x80 && looksLikeSyntax(c);
    }
}

// Escapes that stand for text decoded, as far as as allows.
void appendReadable(std::string& out, std::string_view url, Readable as) {
    std::size_t i = 0;
    while (i < url.size()) {
        if (escapedByte(url, i) < 0) {
            out += url[i++];
            continue;
        }
        // A run of escapes: decoded only where its bytes are UTF-8 text.
        const std::size_t start = i;
        std::string bytes;
        for (int b; (b = escapedByte(url, i)) >= 0; i += 3) bytes += char(b);
        if (!g_utf8_validate(bytes.data(), gssize(bytes.size()), nullptr)) {
            out.append(url, start, i - start);
            continue;
        }
        for (const char* p = bytes.data(); p < bytes.data() + bytes.size();) {
            const char* next = g_utf8_next_char(p);
            if (staysEscaped(g_utf8_get_char(p), as))
                out.append(url, start + 3 * std::size_t(p - bytes.data()), 3 * std::size_t(next - p));
            else out.append(p, next);
            p = next;
        }
    }
}

}  // namespace

std::string normalAddress(std::string_view url) {
    const std::size_t schemeEnd = schemeLength(url);
    std::string out;
    if (schemeEnd == 0) {
        appendEscaped(out, url, Part::opaque, false);
        return out;
    }
    const std::string scheme = asciiLower(url.substr(0, schemeEnd));
    const bool special = std::find(specialSchemes.begin(), specialSchemes.end(), scheme) != specialSchemes.end();
    out = scheme + ":";
    std::string_view rest = url.substr(schemeEnd + 1);

    const bool hierarchical = rest.starts_with("//");
    if (hierarchical) {
        rest.remove_prefix(2);
        const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
        out += "//";
        appendAuthority(out, rest.substr(0, end), scheme, special);
        rest.remove_prefix(end);
    }
    const std::size_t hash = std::min(rest.find('#'), rest.size());
    std::string_view fragment = rest.substr(hash);
    rest = rest.substr(0, hash);
    const std::size_t question = std::min(rest.find('?'), rest.size());
    std::string_view path = rest.substr(0, question), query = rest.substr(question);

    if (path.empty() && hierarchical && special) out += '/';
    appendEscaped(out, path, hierarchical || special ? Part::path : Part::opaque, special);
    appendEscaped(out, query, Part::query, special);
    appendEscaped(out, fragment, Part::fragment, special);
    return out;
}

bool sameAddress(std::string_view a, std::string_view b) { return a == b || normalAddress(a) == normalAddress(b); }

std::size_t schemeOf(std::string_view text) { return schemeLength(text); }

AddressParts addressParts(std::string_view url) {
    const std::size_t schemeEnd = schemeLength(url);
    if (schemeEnd == 0) return {};
    std::string_view rest = url.substr(schemeEnd + 1);
    AddressParts parts;
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
        parts.host = splitAuthority(rest.substr(0, end)).host;
        rest.remove_prefix(end);
    }
    parts.path = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
    return parts;
}

bool takenAsAddress(std::string_view url) {
    const std::size_t schemeEnd = schemeLength(url);
    if (schemeEnd == 0) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    const std::string scheme = asciiLower(url.substr(0, schemeEnd));
    std::string_view rest = url.substr(schemeEnd + 1);
    if (scheme == "file" || !rest.starts_with("//")) return true;
    rest.remove_prefix(2);
    const Authority a = splitAuthority(rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size())));
    if (!a.port.empty()) {
        if (!std::all_of(a.port.begin(), a.port.end(), [](char c) { return g_ascii_isdigit(c); })) return false;
        const std::string_view digits = a.port.substr(std::min(a.port.find_first_not_of('0'), a.port.size() - 1));
        if (digits.size() > 5 || std::stoul(std::string(digits)) > 65535) return false;
    }
    const bool special = std::find(specialSchemes.begin(), specialSchemes.end(), scheme) != specialSchemes.end();
    return !special || isNormalHostValid(normalHost(a.host));
}

std::string readableAddress(std::string_view url, Readable as) {
    std::string out;
    // The authority as written, but for the host of a web address, which
    // shows as the one place for it decides: a host is never decoded here.
    if (const std::size_t schemeEnd = schemeLength(url); schemeEnd > 0 && url.substr(schemeEnd + 1).starts_with("//")) {
        const std::size_t authorityStart = schemeEnd + 3;
        const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
        const Authority a = splitAuthority(url.substr(authorityStart, authorityEnd - authorityStart));
        out.append(url.substr(0, authorityStart));
        out.append(a.user);
        const std::string scheme = asciiLower(url.substr(0, schemeEnd));
        const bool special = std::find(specialSchemes.begin(), specialSchemes.end(), scheme) != specialSchemes.end();
        // A plain name reads as written; any other is shown as the engine goes to it.
        const bool plain =
            std::all_of(a.host.begin(), a.host.end(), [](char c) { return c > 0x20 && c < 0x7f && c != '%'; }) &&
            shownHost(asciiLower(a.host)) == asciiLower(a.host);
        if (special && scheme != "file" && !plain) out += shownHost(normalHost(a.host));
        else out.append(a.host);
        if (a.host.size() + a.user.size() < authorityEnd - authorityStart)
            out.append(url.substr(authorityStart + a.user.size() + a.host.size(),
                                  authorityEnd - authorityStart - a.user.size() - a.host.size()));
        url.remove_prefix(authorityEnd);
    }
    appendReadable(out, url, as);
    return out;
}

}  // namespace kv
