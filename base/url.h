// Small URL helpers on GLib's URI parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // empty when the URL has none
    std::string path;
};

// The parts of an absolute URL; std::nullopt when the text is no absolute URL.
std::optional<UrlParts> parseUrl(std::string_view url);
// The scheme an address begins with, in lower case, or "".
std::string urlScheme(std::string_view url);
std::string urlHost(std::string_view url);
// A host name as hosts compare: lower case, an IPv6 address without brackets.
std::string comparableHost(std::string_view host);

}  // namespace kv
