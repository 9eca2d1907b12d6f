/*
 * Checks the table of blocked domains, the JSON rule list built from it, and the pattern that
 * urlFilter makes of one domain. The list holds one blocking rule per domain, in table order,
 * followed by a single rule that hides elements by selector. Adding or removing a domain therefore
 * changes the counts 99 and 100 as well as the index of the hiding rule.
 */
#include "core/adblock.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "base/json.h"

using namespace kv;

TEST(Adblock, Tables) {
    const auto domains = Adblock::domains();
    EXPECT_EQ(domains.size(), 99u);
    std::set<std::string_view> unique(domains.begin(), domains.end());
    EXPECT_EQ(unique.size(), domains.size()) << "a domain is listed twice";
    int subdomains = 0;
    for (auto d : domains) {
        EXPECT_EQ(d.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-"), std::string_view::npos) << d;
        // The size comparison keeps a domain from matching itself and the index from running below
        // zero. The dot makes "a.b.com" count under "b.com", but not "ab.com".
        for (auto parent : domains)
            if (d.size() > parent.size() && d.ends_with(parent) && d[d.size() - parent.size() - 1] == '.') ++subdomains;
    }
    EXPECT_GT(subdomains, 0);
    EXPECT_EQ(Adblock::hideSelectors().size(), 14u);
}

TEST(Adblock, RuleListShape) {
    const std::string text = Adblock::rulesJSON();
    auto rules = Json::parse(text);
    // Parsing and dumping again must give the same bytes, so stray whitespace in the list would
    // show up here.
    EXPECT_EQ(rules.dump(), text);  // compact
    ASSERT_TRUE(rules.is_array());
    ASSERT_EQ(rules.size(), 100u);
    for (std::size_t i = 0; i < 99; ++i) {
        const auto& r = rules[i];
        EXPECT_EQ(r.size(), 2u);
        EXPECT_EQ(r["trigger"]["url-filter"], Adblock::urlFilter(Adblock::domains()[i]));
        EXPECT_EQ(r["trigger"]["load-type"], Json::array({"third-party"}));
        EXPECT_EQ(r["action"], Json({{"type", "block"}}));
    }
    EXPECT_EQ(rules[0]["trigger"]["url-filter"], "^[^:]+://+([^:/]+\\.)?doubleclick\\.net[:/]");
    const auto& hide = rules[99];
    EXPECT_EQ(hide["trigger"], Json({{"url-filter", ".*"}}));
    EXPECT_EQ(hide["action"]["type"], "css-display-none");
    EXPECT_EQ(hide["action"]["selector"],
              ".adsbygoogle, ins.adsbygoogle, [id^=\"google_ads_iframe\"], [id^=\"div-gpt-ad\"], .ad-container, "
              ".ad-slot, .ad-banner, .advertisement, [data-ad-slot], [data-ad-unit], .taboola, "
              "#taboola-below-article-thumbnails, .OUTBRAIN, [data-widget-id^=\"outbrain\"]");
}

// In "xdoubleclick.net" the optional group finds no dot after the "x". In
// "doubleclick.net.example.org" a dot stands where the pattern wants ":" or "/". A domain in the
// path is out of reach because the group cannot cross a slash.
TEST(Adblock, DomainPatternMatchesHostAndSubdomainsOnly) {
    const std::regex filter(Adblock::urlFilter("doubleclick.net"));
    struct Case {
        const char* url;
        bool blocked;
    } cases[] = {
        {"https://doubleclick.net/ad.js", true},
        {"https://ad.g.doubleclick.net/x?y=1", true},
        {"http://doubleclick.net:8080/", true},
        {"https:////doubleclick.net/", true},
        {"https://xdoubleclick.net/ad.js", false},
        {"https://doubleclick.net.example.org/", false},
        {"https://doubleclickXnet/", false},
        {"https://example.org/doubleclick.net/", false},
    };
    // A search is used, not a full match, since the pattern ends right after the host and leaves
    // the rest of the address unread.
    for (const auto& c : cases) EXPECT_EQ(std::regex_search(c.url, filter), c.blocked) << c.url;
}
