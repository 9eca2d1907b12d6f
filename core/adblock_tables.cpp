// The two fixed tables of ad blocking.
#include "core/adblock.h"

namespace kv {
namespace {

// Each entry becomes one blocking rule, in this order. An entry is a bare host name without
// scheme, port, path or leading dot, because urlFilter() adds the surrounding pattern and escapes
// nothing but dots. The breadth of an entry decides what is blocked: "connect.facebook.net" leaves
// other hosts under facebook.net alone, while "criteo.com" also covers "static.criteo.com". Keep
// the comma after every entry: C++ joins neighbouring string literals, so two hosts would silently
// merge into one name that matches neither.
constexpr std::string_view domainTable[] = {
    // Ad servers and exchanges of large advertising and search companies
    "doubleclick.net",
    "googlesyndication.com",
    "pagead2.googlesyndication.com",
    "googleadservices.com",
    "googletagservices.com",
    "adservice.google.com",
    "adnxs.com",
    "bat.bing.com",
    "ads.yahoo.com",
    "advertising.com",
    "amazon-adsystem.com",
    "aax.amazon-adsystem.com",
    // Programmatic exchanges and supply platforms
    "rubiconproject.com",
    "pubmatic.com",
    "openx.net",
    "casalemedia.com",
    "indexww.com",
    "criteo.com",
    "criteo.net",
    "smartadserver.com",
    "adform.net",
    "adsrvr.org",
    "bidswitch.net",
    "33across.com",
    "sharethrough.com",
    "triplelift.com",
    "teads.tv",
    "lijit.com",
    "contextweb.com",
    "media.net",
    "spotxchange.com",
    "springserve.com",
    "improvedigital.com",
    "yieldmo.com",
    "smaato.net",
    // Content recommendation
    "taboola.com",
    "outbrain.com",
    "widgets.outbrain.com",
    "revcontent.com",
    "mgid.com",
    "zergnet.com",
    "plista.com",
    "ligatus.com",
    // Web analytics and session recording
    "google-analytics.com",
    "googletagmanager.com",
    "hotjar.com",
    "static.hotjar.com",
    "mouseflow.com",
    "fullstory.com",
    "crazyegg.com",
    "luckyorange.com",
    "clarity.ms",
    "quantserve.com",
    "scorecardresearch.com",
    "chartbeat.com",
    "heapanalytics.com",
    "inspectlet.com",
    "mixpanel.com",
    // Tracking pixels of social networks
    "connect.facebook.net",
    "analytics.twitter.com",
    "ads-twitter.com",
    "static.ads-twitter.com",
    "px.ads.linkedin.com",
    "snap.licdn.com",
    "ct.pinterest.com",
    "analytics.tiktok.com",
    "tr.snapchat.com",
    // Data management and identity synchronisation
    "bluekai.com",
    "krxd.net",
    "demdex.net",
    "everesttech.net",
    "exelator.com",
    "agkn.com",
    "rlcdn.com",
    "tapad.com",
    "crwdcntrl.net",
    "id5-sync.com",
    "liadm.com",
    // Ad verification
    "doubleverify.com",
    "adsafeprotected.com",
    "moatads.com",
    "adlooxtracking.com",
    // German audience measurement and ad networks
    "ioam.de",
    "emetriq.de",
    "adition.com",
    "theadex.com",
    "nuggad.net",
    "adscale.de",
    "ad4mat.de",
    // Web-push notification services
    "onesignal.com",
    "pushengage.com",
    "aimtell.com",
    "pushwoosh.com",
    // Pop-under and adult ad networks
    "popads.net",
    "popcash.net",
    "propellerads.com",
    "exoclick.com",
    "juicyads.com",
    "trafficjunky.net",
};

// rulesJSON() joins these with ", " into a single CSS selector list, so every entry must be valid
// CSS by itself: by CSS rules one invalid part invalidates the whole list. The forms differ in
// reach: "[id^=\"div-gpt-ad\"]" matches ids that begin so, such as "div-gpt-ad-12",
// "[data-ad-slot]" matches whatever the attribute's value, and ".ad-slot" needs that exact class,
// not "ad-slots".
constexpr std::string_view selectorTable[] = {
    ".adsbygoogle",
    "ins.adsbygoogle",
    "[id^=\"google_ads_iframe\"]",
    "[id^=\"div-gpt-ad\"]",
    ".ad-container",
    ".ad-slot",
    ".ad-banner",
    ".advertisement",
    "[data-ad-slot]",
    "[data-ad-unit]",
    ".taboola",
    "#taboola-below-article-thumbnails",
    ".OUTBRAIN",
    "[data-widget-id^=\"outbrain\"]",
};

}  // namespace

// The span takes its length from the array, so a new entry needs no count changed, and it stays
// valid for the life of the program.
std::span<const std::string_view> Adblock::domains() { return domainTable; }
std::span<const std::string_view> Adblock::hideSelectors() { return selectorTable; }

}  // namespace kv
