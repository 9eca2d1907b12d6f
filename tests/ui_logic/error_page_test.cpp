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
    for (int k = 0; k <= int(Kind::other); ++k) {
        const auto t = ErrorPage::text(LoadFailure{Kind(k)});
        EXPECT_FALSE(t.heading.empty()) << k;
        EXPECT_TRUE(t.sentence.ends_with(".")) << t.sentence;
        headings.insert(t.heading);
        sentences.insert(t.sentence);
    }
    EXPECT_EQ(headings.size(), std::size_t(Kind::other) + 1);
    EXPECT_EQ(sentences.size(), std::size_t(Kind::other) + 1);
    EXPECT_EQ(ErrorPage::text(LoadFailure{Kind::connectionRefused}).heading, "Verbindung abgelehnt");
    EXPECT_EQ(ErrorPage::text(LoadFailure{Kind::addressNotFound}).heading, "Adresse nicht gefunden");
}

TEST(ErrorPage, ACertificateNamesEachOfItsProblems) {
    auto sentence = [](unsigned problems) { return ErrorPage::text(LoadFailure{Kind::certificate, problems}).sentence; };
    EXPECT_EQ(sentence(0), "Die Verbindung ist nicht sicher: Dem Zertifikat des Servers ist nicht zu trauen.");
    EXPECT_EQ(sentence(G_TLS_CERTIFICATE_EXPIRED),
              "Die Verbindung ist nicht sicher: Dem Zertifikat des Servers ist nicht zu trauen. Es ist abgelaufen.");
    EXPECT_EQ(sentence(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_REVOKED),
              "Die Verbindung ist nicht sicher: Dem Zertifikat des Servers ist nicht zu trauen. Es ist von einer "
              "unbekannten Stelle ausgestellt, für eine andere Adresse bestimmt und widerrufen.");
}

TEST(ErrorPage, ThePageEscapesTheAddressAndRunsNothing) {
    const std::string html = ErrorPage::html("http://x.test/<script>alert(1)</script>?a=\"b\"&c='d'",
                                             LoadFailure{Kind::timedOut});
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("http://x.test/&lt;script&gt;alert(1)&lt;/script&gt;?a=&quot;b&quot;&amp;c=&apos;d&apos;"),
              std::string::npos);
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(html.find("<title>Zeitüberschreitung</title>"), std::string::npos);
    EXPECT_NE(html.find("background:" + Theme::night.css()), std::string::npos);
    EXPECT_NE(html.find("lang=\"de\""), std::string::npos);
}

}  // namespace
