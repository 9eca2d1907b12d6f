#include "base/address_forms.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstring>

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

std::string hostForm(std::string_view host, bool special) {
    const bool ascii = std::all_of(host.begin(), host.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (special && ascii) return asciiLower(host);
    if (special) {
        if (char* converted = g_hostname_to_ascii(std::string(host).c_str())) {
            std::string out = converted;
            g_free(converted);
            return out;
        }
    }
    // No name the network knows: still no byte beyond ASCII for the engine.
    std::string out;
    appendEscaped(out, host, Part::opaque, special);
    return out;
}

// Authority: user information, host and port.
void appendAuthority(std::string& out, std::string_view authority, std::string_view scheme, bool special) {
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        appendEscaped(out, authority.substr(0, at + 1), Part::path, special);
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority, port;
    const std::size_t hostEnd = authority.starts_with('[') ? authority.find(']') : 0;
    if (auto colon = authority.find(':', hostEnd == std::string_view::npos ? 0 : hostEnd);
        colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    out += hostForm(host, special);
    const bool defaultPort = port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    if (!defaultPort) {
        out += ':';
        appendEscaped(out, port, Part::opaque, special);
    }
}

// The byte an escape at i stands for, or -1 when there is none.
int escapedByte(std::string_view text, std::size_t i) {
    if (i + 2 >= text.size() || text[i] != '%' || !g_ascii_isxdigit(text[i + 1]) || !g_ascii_isxdigit(text[i + 2]))
        return -1;
    return g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]);
}

// Characters that keep their escape: those with a meaning in an address,
// and those a person cannot see or that turn the text around.
bool staysEscaped(gunichar c, Readable as) {
    if (c < 0x80 && (as == Readable::editable || std::strchr(";/?:@&=+$,#%", int(c)))) return true;
    switch (g_unichar_type(c)) {
        case G_UNICODE_CONTROL:
        case G_UNICODE_FORMAT:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR: return true;
        case G_UNICODE_SPACE_SEPARATOR: return c != ' ';
        default: return false;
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

std::string readableAddress(std::string_view url, Readable as) {
    std::string out;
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
    return out;
}

}  // namespace kv
