/*
 * Checks the page that stands in for a failed load: a heading and a sentence chosen by the kind of
 * failure, added wording for certificate problems, and an address made readable. The tests take
 * text() and shownAddress() by themselves first, then search the HTML from html() for the pieces
 * that must or must not be in it.
 */
#include "ui/error_page.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <set>

#include "ui/theme/theme.h"

using namespace kv;
using Kind = LoadFailure::Kind;

namespace {

TEST(ErrorPage, EveryKindHasAHeadingAndASentenceOfItsOwn) {
    std::set<std::string> headings, sentences;
    // Counts up to Kind::other, so the test relies on other being the last kind and on values
    // without gaps.
    for (int k = 0; k <= int(Kind::other); ++k) {
        const auto t = ErrorPage::text(LoadFailure{Kind(k)});
        EXPECT_FALSE(t.heading.empty()) << k;
        EXPECT_TRUE(t.sentence.ends_with(".")) << t.sentence;
        headings.insert(t.heading);
        sentences.insert(t.sentence);
    }
    // The sets drop duplicates, so two kinds with the same heading would leave fewer entries than
    // the loop had rounds.
    EXPECT_EQ(headings.size(), std::size_t(Kind::other) + 1);
    EXPECT_EQ(sentences.size(), std::size_t(Kind::other) + 1);
    EXPECT_EQ(ErrorPage::text(LoadFailure{Kind::connectionRefused}).heading, "Verbindung abgelehnt");
    EXPECT_EQ(ErrorPage::text(LoadFailure{Kind::addressNotFound}).heading, "Adresse nicht gefunden");
}

TEST(ErrorPage, ACertificateNamesEachOfItsProblems) {
    // The argument is a set of GTlsCertificateFlags bits; 0 gives the general sentence alone.
    auto sentence = [](unsigned problems) { return ErrorPage::text(LoadFailure{Kind::certificate, problems}).sentence; };
    EXPECT_EQ(sentence(0), "Die Verbindung ist nicht sicher: Dem Zertifikat des Servers ist nicht zu trauen.");
    EXPECT_EQ(sentence(G_TLS_CERTIFICATE_EXPIRED),
              "Die Verbindung ist nicht sicher: Dem Zertifikat des Servers ist nicht zu trauen. Es ist abgelaufen.");
    // Several problems share one added sentence: "Es ist" comes once, then a comma between the
    // first two and "und" before the last.
    EXPECT_EQ(sentence(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_REVOKED),
              "Die Verbindung ist nicht sicher: Dem Zertifikat des Servers ist nicht zu trauen. Es ist von einer "
              "unbekannten Stelle ausgestellt, für eine andere Adresse bestimmt und widerrufen.");
}

TEST(ErrorPage, TheAddressReadsAsItWasTyped) {
    // Each pair is an address and what the reader sees. Escapes are decoded only where they make a
    // whole UTF-8 character: %C3%B6 becomes ö, while a lone %C3 and the Latin-1 byte %F6 stay. If
    // %25 were decoded, %2541 would read as %41, which is another address.
    const std::pair<std::string, std::string> cases[] = {
        {"https://duckduckgo.com/?q=Rhein%20Pegel%20K%C3%B6ln", "https://duckduckgo.com/?q=Rhein Pegel Köln"},
        {"http://x.test/Stra%C3%9Fe/%E2%82%AC", "http://x.test/Straße/€"},
        {"http://x.test/%c3%a4", "http://x.test/ä"},  // lower-case escapes too
        // Escapes of characters with a meaning in an address stay, and so does the escape of "%".
        {"http://x.test/a%2Fb?q=a%26b%3Dc%23d%2B%25", "http://x.test/a%2Fb?q=a%26b%3Dc%23d%2B%25"},
        // Bytes that are no UTF-8 text stay as they are.
        {"http://x.test/?q=K%F6ln", "http://x.test/?q=K%F6ln"},
        {"http://x.test/?q=%C3", "http://x.test/?q=%C3"},
        // Nothing invisible and nothing that turns the text around.
        {"http://x.test/?q=a%00b%0Ac%E2%80%AEd%E2%80%8Be%C2%A0f", "http://x.test/?q=a%00b%0Ac%E2%80%AEd%E2%80%8Be%C2%A0f"},
        // Broken escapes and plain text as they are.
        {"http://x.test/100%/%zz%4", "http://x.test/100%/%zz%4"},
        {"http://bücher.test/ä", "http://bücher.test/ä"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(ErrorPage::shownAddress(url), shown) << url;
    // Decoding comes before HTML escaping: %3C becomes a less-than sign and then its entity, while
    // %26 is still an escape and needs no entity.
    const std::string html = ErrorPage::html("https://x.test/?q=%3Cb%3E%20%26", LoadFailure{Kind::timedOut});
    EXPECT_NE(html.find("https://x.test/?q=&lt;b&gt; %26"), std::string::npos) << html;
}

TEST(ErrorPage, ThePageEscapesTheAddressAndRunsNothing) {
    const std::string html = ErrorPage::html("http://x.test/<script>alert(1)</script>?a=\"b\"&c='d'",
                                             LoadFailure{Kind::timedOut});
    // Searches the whole page, so its own markup may not hold a script element either.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("http://x.test/&lt;script&gt;alert(1)&lt;/script&gt;?a=&quot;b&quot;&amp;c=&apos;d&apos;"),
              std::string::npos);
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(html.find("<title>Zeitüberschreitung</title>"), std::string::npos);
    EXPECT_NE(html.find("background:" + Theme::night.css()), std::string::npos);
    EXPECT_NE(html.find("lang=\"de\""), std::string::npos);
}

}  // namespace
