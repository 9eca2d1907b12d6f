// Typed text to an address.
#include <glib.h>

#include <algorithm>
#include <array>

#include "base/address_forms.h"
#include "base/text.h"
#include "core/schemes.h"
#include "core/store.h"

namespace kv {
namespace {

constexpr std::array<std::string_view, 4> addressSchemes = {"http", "https", "file", "about"};

std::string fileURL(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "file://" + path;
    g_free(uri);
    return out;
}

// "localhost:3000/pfad", "192.168.0.1:8080": a host and its port, which
// read like a scheme and its colon. Only what could name a host: the
// digits of "tel:0301234567" are no port.
bool hostWithPort(std::string_view text, std::size_t colon) {
    const std::string_view name = text.substr(0, colon);
    if (name.find('.') == std::string_view::npos && !name.starts_with("localhost")) return false;
    const std::size_t end = std::min(text.find_first_of("/?#", colon + 1), text.size());
    return end > colon + 1 && std::all_of(text.begin() + std::ptrdiff_t(colon) + 1, text.begin() + std::ptrdiff_t(end),
                                          [](char c) { return g_ascii_isdigit(c); });
}

}  // namespace

std::optional<std::string> Store::resolve(std::string_view typed) const {
    const std::string text = trimBlanksAndNewlines(typed);
    if (text.empty()) return std::nullopt;

    if (text.starts_with("/")) return fileURL(text);
    if (text.starts_with("~/")) return fileURL(std::string(g_get_home_dir()) + text.substr(1));

    // A scheme and its colon are never a host: text that begins so is the
    // address it names, or no address at all.
    if (const std::size_t colon = schemeOf(text); colon > 0 && !hostWithPort(text, colon)) {
        const std::string scheme = lowercased(std::string_view(text).substr(0, colon));
        // The engine reads a web address's host after any slashes, or none:
        // written so, the address shows its host as every other one does.
        if (scheme == "http" || scheme == "https") {
            const std::size_t host = text.find_first_not_of("/\\", colon + 1);
            if (host != std::string::npos && (host != colon + 3 || text.compare(colon + 1, 2, "//") != 0))
                return resolve(text.substr(0, colon) + "://" + text.substr(host));
        }
        if (takenAsAddress(text)) {
            if (std::find(addressSchemes.begin(), addressSchemes.end(), scheme) != addressSchemes.end()) return text;
            // Mail, telephone and the like: the desktop's, as the page's links to them.
            if (!Schemes::opensInView(scheme) && Schemes::desktopOpens(scheme)) return text;
        }
        return SearchEngines::url(settings->engine, text);
    }

    bool bareHost = text.find(' ') == std::string::npos &&
                    (text.find('.') != std::string::npos || text.starts_with("localhost")) &&
                    !text.ends_with(".") && !text.starts_with(".");
    if (bareHost) {
        auto candidate = (text.starts_with("localhost") ? "http://" : "https://") + text;
        if (takenAsAddress(candidate)) return candidate;
    }

    return SearchEngines::url(settings->engine, text);
}

}  // namespace kv
