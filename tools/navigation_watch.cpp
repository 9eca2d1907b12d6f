/*
 * Tells whether a view is being left from two signs: a flag that load events set and nothing
 * clears, and the origin recorded at construction.
 */
#include "tools/navigation_watch.h"

namespace kv::Tools {
namespace {

// Scheme, host and port of the view's address; empty without one.
std::string originOf(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri) return "";
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    // An address GLib cannot parse stands whole, so any change to it counts as leaving.
    if (!parsed) return uri;
    const char* host = g_uri_get_host(parsed);
    // Without an explicit port this ends in ":-1", which is fine for comparing only.
    std::string origin = std::string(g_uri_get_scheme(parsed)) + "://" + (host ? host : "") + ":" +
                         std::to_string(g_uri_get_port(parsed));
    g_uri_unref(parsed);
    return origin;
}

}  // namespace

NavigationWatch::NavigationWatch(WebKitWebView* view)
    : origin_(originOf(view)),
      changed_(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, bool* s) {
                   // Finishing alone brings no new page.
                   if (event != WEBKIT_LOAD_FINISHED) *s = true;
               }),
               &started_) {}

bool NavigationWatch::left() const { return started_ || originOf(changed_.view()) != origin_; }

}  // namespace kv::Tools
