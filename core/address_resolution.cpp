// Typed text to an address.
#include <glib.h>

#include <algorithm>
#include <array>

#include "base/text.h"
#include "core/store.h"

namespace kv {
namespace {

constexpr std::array<std::string_view, 4> addressSchemes = {"http", "https", "file", "about"};

// A URL as RFC 3986 writes it: GLib alone would also take raw spaces.
bool parsesAsURL(const std::string& text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return false;
    return g_uri_is_valid(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
}

std::string fileURL(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "file://" + path;
    g_free(uri);
    return out;
}

}  // namespace

std::optional<std::string> Store::resolve(std::string_view typed) const {
    const std::string text = trimBlanksAndNewlines(typed);
    if (text.empty()) return std::nullopt;

    if (text.starts_with("/")) return fileURL(text);
    if (text.starts_with("~/")) return fileURL(std::string(g_get_home_dir()) + text.substr(1));

    if (parsesAsURL(text)) {
        auto scheme = lowercased(std::string_view(text).substr(0, text.find(':')));
        if (std::find(addressSchemes.begin(), addressSchemes.end(), scheme) != addressSchemes.end()) return text;
    }

    bool bareHost = text.find(' ') == std::string::npos &&
                    (text.find('.') != std::string::npos || text.starts_with("localhost")) &&
                    !text.ends_with(".") && !text.starts_with(".");
    if (bareHost) {
        auto candidate = (text.starts_with("localhost") ? "http://" : "https://") + text;
        if (parsesAsURL(candidate)) return candidate;
    }

    return SearchEngines::url(settings->engine, text);
}

}  // namespace kv
