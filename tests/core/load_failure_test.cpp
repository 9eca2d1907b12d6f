/*
 * Checks how errors from GLib and WebKit become a LoadFailure, which names the kind of problem
 * and, for certificates, the flags of what is wrong. Some errors mean that a load was ended on
 * purpose and give no failure at all. A separate question, endedByNetwork, picks out the one
 * cancellation that comes from the network layer, and blockedPort judges an address without any
 * error. Most tests build a real GError, so domain and code are compared as they would be in a
 * running program.
 */
#include "core/load_failure.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

using namespace kv;
using Kind = LoadFailure::Kind;

namespace {

// The error is freed before the result is returned, so a LoadFailure must not point into it. The
// caller gets an empty optional when the error counts as no failure.
std::optional<LoadFailure> failureOf(GQuark domain, int code, const char* message = "x", unsigned certificate = 0) {
    GError* error = g_error_new_literal(domain, code, message);
    auto failure = LoadFailure::of(error, certificate);
    g_error_free(error);
    return failure;
}

TEST(LoadFailure, EachErrorOfTheEngineNamesWhatWentWrong) {
    struct Case {
        GQuark domain;
        int code;
        const char* message;
        Kind kind;
    };
    // Codes are only unique within their domain, so each case gives both. Each domain also needs
    // its remainder covered: permission denied, transport and the unshowable MIME type end as
    // Kind::other instead of being dropped.
    const Case cases[] = {
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "Error resolving", Kind::addressNotFound},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, "Temporary failure", Kind::noNetwork},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, "x", Kind::addressNotFound},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "x", Kind::noNetwork},
        {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "x", Kind::hostUnreachable},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "Could not connect", Kind::connectionRefused},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "Connection reset by peer", Kind::connectionReset},
        {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "Connection terminated unexpectedly", Kind::connectionReset},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Connection timed out", Kind::timedOut},
        {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Error opening file", Kind::fileNotFound},
        {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "x", Kind::other},
        // The network layer's own end of a connection; nobody stopped the load.
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled", Kind::other},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "Unacceptable TLS certificate", Kind::certificate},
        {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, "x", Kind::secureConnectionFailed},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "x", Kind::fileNotFound},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, "x", Kind::unknownScheme},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, "x", Kind::other},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, "x", Kind::blockedPort},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, "x", Kind::unknownScheme},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, "x", Kind::other},
        {WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_FAILED, "x", Kind::other},
        // The engine's redirect limit comes with an empty domain.
        {g_quark_from_static_string(""), 0, "Load cannot follow more than 20 redirections", Kind::tooManyRedirects},
        {g_quark_from_static_string("WebKitInternal"), 0, "FTP URLs are disabled", Kind::other},
    };
    for (const auto& c : cases) {
        auto failure = failureOf(c.domain, c.code, c.message);
        // Stops here if the optional is empty, as the next line reads through it.
        ASSERT_TRUE(failure) << c.message;
        EXPECT_EQ(failure->kind, c.kind) << g_quark_to_string(c.domain) << " " << c.code;
    }
}

// The cancellation here is WebKit's own. The one in G_IO_ERROR, tested above, does become a
// failure, so treating the two alike would hide a broken connection from the user.
TEST(LoadFailure, LoadsEndedOnPurposeAreNoFailure) {
    const std::pair<GQuark, int> ended[] = {
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED},  // stopped, or replaced by another load
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE},  // a download
        {WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD},
        {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK},
    };
    for (const auto& [domain, code] : ended) EXPECT_FALSE(failureOf(domain, code)) << g_quark_to_string(domain) << code;
    // A missing error is accepted and means no failure.
    EXPECT_FALSE(LoadFailure::of(nullptr));
}

TEST(LoadFailure, OnlyTheNetworkLayersOwnEndIsWorthAnotherTry) {
    // Returns a plain bool, so the error can be freed before anything is checked.
    auto endedByNetwork = [](GQuark domain, int code) {
        GError* error = g_error_new_literal(domain, code, "x");
        const bool ended = LoadFailure::endedByNetwork(error);
        g_error_free(error);
        return ended;
    };
    EXPECT_TRUE(endedByNetwork(G_IO_ERROR, G_IO_ERROR_CANCELLED));
    // Same word, other domain: a load stopped by the user or replaced must not be started again.
    EXPECT_FALSE(endedByNetwork(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED));
    EXPECT_FALSE(endedByNetwork(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED));
    // With no error there is nothing to retry, and the null pointer must not be read.
    EXPECT_FALSE(LoadFailure::endedByNetwork(nullptr));
}

TEST(LoadFailure, ACertificateKeepsItsProblemsOnlyForACertificate) {
    // The flags are single bits, 1 for an unknown issuer and 8 for an expired certificate, which
    // gives 9. Both have to survive in the result.
    const unsigned problems = G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED;
    EXPECT_EQ(failureOf(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "x", problems),
              (LoadFailure{Kind::certificate, problems}));
    // The same flags are passed in, but the connection was refused, so the result carries 0.
    // Otherwise two equal failures could differ by flags that have nothing to do with them.
    EXPECT_EQ(failureOf(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "x", problems),
              (LoadFailure{Kind::connectionRefused, 0}));
}

// Only http and https addresses that name a port can be blocked. The scheme is matched in either
// case, and the port counts even with no slash after it. Port 0 is blocked, while an address
// without a port is not.
TEST(LoadFailure, BlockedPortsOfWebAddresses) {
    EXPECT_TRUE(LoadFailure::blockedPort("http://localhost:9/"));
    EXPECT_TRUE(LoadFailure::blockedPort("HTTPS://example.org:25/post"));
    EXPECT_TRUE(LoadFailure::blockedPort("http://127.0.0.1:10080"));
    EXPECT_TRUE(LoadFailure::blockedPort("http://localhost:0/"));
    EXPECT_FALSE(LoadFailure::blockedPort("http://localhost:8080/"));
    EXPECT_FALSE(LoadFailure::blockedPort("http://localhost/"));
    EXPECT_FALSE(LoadFailure::blockedPort("https://example.org/"));
    // The ":9" belongs to the file's name; a search for a colon and digits alone would take it for
    // a port.
    EXPECT_FALSE(LoadFailure::blockedPort("file:///tmp/x:9"));
    EXPECT_FALSE(LoadFailure::blockedPort("kein Link"));
}

}  // namespace
