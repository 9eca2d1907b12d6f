#include "core/load_failure.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kv {
namespace {

using Kind = LoadFailure::Kind;

// The ports the engine never connects to for web addresses: the "bad ports"
// of the Fetch standard, and port 0, which no server listens on.
constexpr int blockedPorts[] = {
    0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,  53,
    69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119, 123,
    135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531, 532,
    540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659,
    4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080,
};

Kind ioKind(int code) {
    switch (code) {
        // Not a stop of the user's or the page's: those come as the engine's
        // own cancel.
        case G_IO_ERROR_CANCELLED: return Kind::other;
        case G_IO_ERROR_NOT_FOUND: return Kind::fileNotFound;
        case G_IO_ERROR_HOST_NOT_FOUND: return Kind::addressNotFound;
        case G_IO_ERROR_NETWORK_UNREACHABLE: return Kind::noNetwork;
        case G_IO_ERROR_HOST_UNREACHABLE: return Kind::hostUnreachable;
        case G_IO_ERROR_CONNECTION_REFUSED: return Kind::connectionRefused;
        case G_IO_ERROR_CONNECTION_CLOSED:  // also a reset by the server
        case G_IO_ERROR_PARTIAL_INPUT:      // closed before a whole answer
        case G_IO_ERROR_NOT_CONNECTED: return Kind::connectionReset;
        case G_IO_ERROR_TIMED_OUT: return Kind::timedOut;
        default: return Kind::other;
    }
}

}  // namespace

std::optional<LoadFailure> LoadFailure::of(const GError* error, unsigned certificateProblems) {
    if (!error) return std::nullopt;
    auto failure = [&](Kind kind) { return LoadFailure{kind, kind == Kind::certificate ? certificateProblems : 0}; };
    const GQuark domain = error->domain;
    const int code = error->code;
    if (domain == WEBKIT_NETWORK_ERROR) {
        switch (code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED: return std::nullopt;  // stopped, or replaced by another load
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return failure(Kind::fileNotFound);
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return failure(Kind::unknownScheme);
            default: return failure(Kind::other);
        }
    }
    if (domain == WEBKIT_POLICY_ERROR) {
        switch (code) {
            // A download, or a navigation the tab answered itself (a new tab, the desktop).
            case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE: return std::nullopt;
            case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT: return failure(Kind::blockedPort);
            case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI: return failure(Kind::unknownScheme);
            default: return failure(Kind::other);
        }
    }
    if (domain == WEBKIT_PLUGIN_ERROR)
        return code == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD ? std::nullopt : std::optional(failure(Kind::other));
    if (domain == WEBKIT_DOWNLOAD_ERROR) return std::nullopt;
    if (domain == G_RESOLVER_ERROR) {
        if (code == G_RESOLVER_ERROR_NOT_FOUND) return failure(Kind::addressNotFound);
        if (code == G_RESOLVER_ERROR_TEMPORARY_FAILURE) return failure(Kind::noNetwork);
        return failure(Kind::other);
    }
    if (domain == G_IO_ERROR) return failure(ioKind(code));
    if (domain == G_TLS_ERROR)
        return failure(code == G_TLS_ERROR_BAD_CERTIFICATE || certificateProblems ? Kind::certificate
                                                                                   : Kind::secureConnectionFailed);
    // The engine reports a redirect loop with an empty error domain.
    if (error->message && std::strstr(error->message, "cannot follow more than")) return failure(Kind::tooManyRedirects);
    return failure(Kind::other);
}

bool LoadFailure::endedByNetwork(const GError* error) {
    return error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED;
}

bool LoadFailure::blockedPort(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const bool web = scheme && (!g_ascii_strcasecmp(scheme, "http") || !g_ascii_strcasecmp(scheme, "https"));
    const int port = g_uri_get_port(uri);
    g_uri_unref(uri);
    return web && std::find(std::begin(blockedPorts), std::end(blockedPorts), port) != std::end(blockedPorts);
}

}  // namespace kv
