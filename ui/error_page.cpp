/*
 * Builds a self-contained HTML page for a failed load. text() looks up the heading and sentence
 * for the kind of failure and, for certificates, adds the reasons found in the problem bits.
 * html() puts these and the address into the markup, passing each through escaped(), and takes its
 * colours from the theme.
 */
#include "ui/error_page.h"

#include <gio/gio.h>

#include <vector>

#include "base/address_forms.h"
#include "base/view_cut.h"
#include "ui/theme/theme.h"

namespace kv::ErrorPage {
namespace {

using Kind = LoadFailure::Kind;

// What the page says, by kind; any other failure is "Seite nicht geladen".
struct Row {
    Kind kind;
    const char* heading;
    const char* sentence;
};
// One row per kind. A kind without a row is no error: text() then keeps its general wording.
constexpr Row texts[] = {
    {Kind::addressNotFound, "Adresse nicht gefunden", "Unter diesem Namen ist im Netz kein Server zu finden."},
    {Kind::noNetwork, "Keine Netzverbindung", "Der Rechner ist nicht mit dem Netz verbunden."},
    {Kind::hostUnreachable, "Server nicht erreichbar", "Der Server ist im Netz nicht zu erreichen."},
    {Kind::connectionRefused, "Verbindung abgelehnt", "Der Server hat die Verbindung abgelehnt."},
    {Kind::connectionReset, "Verbindung abgebrochen", "Der Server hat die Verbindung abgebrochen, bevor die Seite da war."},
    {Kind::timedOut, "Zeitüberschreitung", "Der Server hat zu lange nicht geantwortet."},
    {Kind::certificate, "Zertifikat nicht vertrauenswürdig",
     "Die Verbindung ist nicht sicher: Dem Zertifikat des Servers ist nicht zu trauen."},
    {Kind::secureConnectionFailed, "Keine sichere Verbindung", "Eine sichere Verbindung zum Server kam nicht zustande."},
    {Kind::blockedPort, "Port gesperrt",
     "Dieser Port gehört anderen Diensten als Webseiten; Kalvorine verbindet sich nicht mit ihm."},
    {Kind::fileNotFound, "Datei nicht gefunden", "Diese Datei gibt es nicht."},
    {Kind::tooManyRedirects, "Endlose Weiterleitung", "Die Seite leitet immer weiter und kommt nie an."},
    {Kind::unknownScheme, "Adresse nicht zu öffnen", "Adressen dieser Art kann Kalvorine nicht öffnen."},
};

// What is wrong with a certificate, one phrase per problem the engine names.
std::string certificateReasons(unsigned problems) {
    // The problems are a set of GTlsCertificateFlags bits, so several phrases can apply at once.
    // They are named in the order of this table.
    const std::pair<unsigned, const char*> phrases[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "von einer unbekannten Stelle ausgestellt"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "für eine andere Adresse bestimmt"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "noch nicht gültig"},
        {G_TLS_CERTIFICATE_EXPIRED, "abgelaufen"},
        {G_TLS_CERTIFICATE_REVOKED, "widerrufen"},
        {G_TLS_CERTIFICATE_INSECURE, "unsicher unterschrieben"},
    };
    std::vector<const char*> named;
    for (const auto& [flag, phrase] : phrases)
        if (problems & flag) named.push_back(phrase);
    // With no bit from the table set, nothing is added and the general certificate sentence stands
    // alone.
    if (named.empty()) return "";
    // The leading space separates this from the sentence it is appended to.
    std::string out = " Es ist ";
    for (std::size_t i = 0; i < named.size(); ++i) {
        // Joins as in German prose: two phrases give "A und B", three give "A, B und C". Expired
        // and meant for another address thus reads "Es ist für eine andere Adresse bestimmt und
        // abgelaufen."
        if (i > 0) out += i + 1 == named.size() ? " und " : ", ";
        out += named[i];
    }
    return out + ".";
}

// Makes text fit for both element content and attributes by replacing &, <, > and quotes. GLib
// returns a new string, which is copied and then freed here. The -1 reads up to the first NUL.
std::string escaped(const std::string& text) {
    char* e = g_markup_escape_text(text.c_str(), -1);
    std::string out = e;
    g_free(e);
    return out;
}

}  // namespace

std::string shownAddress(const std::string& url) { return readableAddress(url); }

Text text(const LoadFailure& failure) {
    Text t{"Seite nicht geladen", "Die Seite konnte nicht geladen werden."};
    // The search does not stop at a match, so if a kind had two rows the later one would win.
    for (const auto& row : texts)
        if (row.kind == failure.kind) t = {row.heading, row.sentence};
    // Appended after the lookup, which replaces the whole text and would otherwise drop the
    // reasons.
    if (failure.kind == Kind::certificate) t.sentence += certificateReasons(failure.certificateProblems);
    return t;
}

// The address is decoded, then cut for view, then escaped. Escaping has to come last: decoding can
// bring out characters that mean something in HTML, and a cut through escaped text could split an
// entity such as &amp;. The policy blocks every kind of load by default, so 'unsafe-inline' for
// styles is what lets the page's own style block apply.
std::string html(const std::string& url, const LoadFailure& failure) {
    const Text t = text(failure);
    // Nothing of the site's and no script: only the page's own style.
    return "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\">"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
           "<meta name=\"color-scheme\" content=\"dark\">"
           "<title>" + escaped(t.heading) + "</title><style>"
           "html{background:" + Theme::night.css() + ";color:" + Theme::text.css() + "}"
           "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
           "font:15px/1.5 system-ui,sans-serif}"
           "main{max-width:36em;padding:32px}"
           "h1{margin:0 0 14px;font-size:22px;font-weight:600;border-left:3px solid " + Theme::rose.css() +
           ";padding-left:12px}"
           ".address{margin:0 0 14px;padding:7px 11px;border-radius:8px;background:" + Theme::bark.css() +
           ";color:" + Theme::noxelLight.css() + ";font:13px/1.4 monospace;overflow-wrap:anywhere}"
           "p{margin:0;color:" + Theme::muted.css() + "}"
           "</style></head><body><main><h1>" + escaped(t.heading) + "</h1><p class=\"address\">" +
           escaped(cutForView(shownAddress(url))) + "</p><p class=\"what\">" + escaped(t.sentence) + "</p></main></body></html>";
}

}  // namespace kv::ErrorPage
