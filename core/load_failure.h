// Why a tab's page could not be loaded, told apart from the ends of a load
// that are no failure of the page: a load stopped or replaced by another, a
// response that became a download, a plug-in taking it over.
#pragma once

#include <glib.h>

#include <optional>
#include <string>

namespace kv {

struct LoadFailure {
    enum class Kind {
        addressNotFound,    // the host's name resolves to nothing
        noNetwork,          // the name could not be looked up, or no route to the network
        hostUnreachable,    // no route to the host
        connectionRefused,  // nothing answers at the host's port
        connectionReset,    // the server broke the connection off or sent nothing
        timedOut,
        certificate,        // the server's certificate is not to be trusted
        secureConnectionFailed,  // no secure connection came about
        blockedPort,        // a port the engine never connects to
        fileNotFound,
        tooManyRedirects,
        unknownScheme,
        other,
    };
    Kind kind = Kind::other;
    // For a certificate: the GTlsCertificateFlags the engine reported.
    unsigned certificateProblems = 0;

    bool operator==(const LoadFailure&) const = default;

    // The failure of a page that a load error stands for; none when the
    // error means the load ended without a failure of the page.
    static std::optional<LoadFailure> of(const GError* error, unsigned certificateProblems = 0);
    // Whether the network layer ended the load by itself, which neither the
    // user nor the page asked for: worth another try.
    static bool endedByNetwork(const GError* error);
    // Whether the engine refuses to connect to the address's port (web
    // addresses only): the engine then shows an empty page and reports no
    // error, so the tab finds out itself.
    static bool blockedPort(const std::string& url);
};

}  // namespace kv
