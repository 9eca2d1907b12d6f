#include "base/url.h"

#include <glib.h>

#include "base/address_forms.h"
#include "base/text.h"

namespace kv {

std::optional<UrlParts> parseUrl(std::string_view url) {
    std::string text(url);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return std::nullopt;
    UrlParts parts;
    if (const char* s = g_uri_get_scheme(uri)) parts.scheme = lowercased(s);
    if (const char* h = g_uri_get_host(uri)) parts.host = h;
    if (const char* p = g_uri_get_path(uri)) parts.path = p;
    g_uri_unref(uri);
    return parts;
}

std::string urlScheme(std::string_view url) {
    // Its scheme alone: an address with a stray "%", which GLib refuses
    // and the engine takes, has one too.
    return lowercased(url.substr(0, schemeOf(url)));
}

std::string urlHost(std::string_view url) {
    if (auto p = parseUrl(url)) return p->host;
    // An address GLib refuses and the engine takes (a stray "%") has its host too.
    return std::string(addressParts(url).host);
}

std::string comparableHost(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return lowercased(host);
}

}  // namespace kv
