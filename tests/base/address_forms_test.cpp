#include <gtest/gtest.h>

#include "base/address_forms.h"
#include "base/host_forms.h"
#include "base/url.h"

using namespace kv;

TEST(AddressForms, TheEngineGetsEveryAddressEncodedOnce) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://x.test/Köln?ort=Köln#Über", "http://x.test/K%C3%B6ln?ort=K%C3%B6ln#%C3%9Cber"},
        {"https://x.test/Straße/€", "https://x.test/Stra%C3%9Fe/%E2%82%AC"},
        // Escapes already written stay, also broken ones and bytes of no text.
        {"http://x.test/K%C3%B6ln?q=a%26b%2F", "http://x.test/K%C3%B6ln?q=a%26b%2F"},
        {"http://x.test/K%C3%83%C2%B6ln", "http://x.test/K%C3%83%C2%B6ln"},
        {"http://x.test/100%/%zz?q=K%F6ln", "http://x.test/100%/%zz?q=K%F6ln"},
        {"http://x.test/K%C3%B6ln/Düsseldorf?a=%E2%82%AC&b=€", "http://x.test/K%C3%B6ln/D%C3%BCsseldorf?a=%E2%82%AC&b=%E2%82%AC"},
        // The host in its ASCII form, the scheme and host in lower case.
        {"http://münchen.invalid/", "http://xn--mnchen-3ya.invalid/"},
        {"https://MÜNCHEN.de/Bäcker", "https://xn--mnchen-3ya.de/B%C3%A4cker"},
        {"https://straße.de/", "https://xn--strae-oqa.de/"},
        {"HTTP://Example.ORG/Teil#teil2", "http://example.org/Teil#teil2"},
        // The host's escapes are decoded before IDNA, as the engine does.
        {"http://%D0%B0pple.com/", "http://xn--pple-43d.com/"},
        {"http://%41pple.COM/", "http://apple.com/"},
        {"http://m%C3%BCnchen.de/K%C3%B6ln", "http://xn--mnchen-3ya.de/K%C3%B6ln"},
        // A trailing dot stays, on an international host too.
        {"http://münchen.de./", "http://xn--mnchen-3ya.de./"},
        {"http://example.com./", "http://example.com./"},
        // Default ports go, others stay, without leading zeros; a web
        // address without path gets "/".
        {"http://x.test:80/a", "http://x.test/a"},
        {"https://x.test:443", "https://x.test/"},
        {"http://x.test:8080", "http://x.test:8080/"},
        {"http://x.test:0080/", "http://x.test/"},
        {"http://x.test:08080/", "http://x.test:8080/"},
        {"http://x.test:00/", "http://x.test:0/"},
        {"http://x.test:/", "http://x.test/"},
        {"ws://x.test:80/", "ws://x.test/"},
        {"wss://x.test:0443/", "wss://x.test/"},
        {"ftp://x.test:21/", "ftp://x.test/"},
        {"ws://x.test:443/", "ws://x.test:443/"},
        {"http://[::1]:8080/ä", "http://[::1]:8080/%C3%A4"},
        {"http://anna@x.test/", "http://anna@x.test/"},
        // Characters the engine escapes in each part.
        {"http://x.test/a\"b<c>{d}`e^f|g?h\"i'j`^#k`l\"^", "http://x.test/a%22b%3Cc%3E%7Bd%7D%60e%5Ef|g?h%22i%27j`^#k%60l%22^"},
        {"file:///home/a/Ordner%20%C3%84/%C3%9Cbersicht%201.html", "file:///home/a/Ordner%20%C3%84/%C3%9Cbersicht%201.html"},
        {"file:///tmp/Ä.txt", "file:///tmp/%C3%84.txt"},
        {"about:blank", "about:blank"},
        {"data:text/plain,a b", "data:text/plain,a b"},
    };
    for (const auto& [typed, normal] : cases) {
        EXPECT_EQ(normalAddress(typed), normal) << typed;
        EXPECT_EQ(normalAddress(normal), normal) << normal;
    }
    EXPECT_TRUE(sameAddress("HTTP://x.test:80/Über#Teil", "http://x.test/%C3%9Cber#Teil"));
    EXPECT_TRUE(sameAddress("http://x.test/a#Über", "http://x.test/a#%C3%9Cber"));
    EXPECT_FALSE(sameAddress("http://x.test/a", "http://x.test/a/"));
    EXPECT_TRUE(sameAddress("https://x.test", "https://x.test/"));  // the engine always writes the "/"
    EXPECT_FALSE(sameAddress("http://x.test/a", "http://x.test/a#x"));
    EXPECT_FALSE(sameAddress("http://x.test/K%C3%B6ln", "http://x.test/K%C3%83%C2%B6ln"));
    EXPECT_TRUE(sameAddress("http://%D0%B0pple.com/", "http://xn--pple-43d.com/"));
    EXPECT_FALSE(sameAddress("http://%D0%B0pple.com/", "http://apple.com/"));
}

// Each piece of an address written every way the program meets: typed,
// escaped, broken, refused by the engine.
TEST(AddressForms, ANormalAddressStaysAsItIsWhateverItHolds) {
    const std::string odd[] = {
        "http://a%E2%80%AEb/",  // a host IDNA refuses
        "http://a\u202Eb/", "http://a\xE2\x80\xAE" "b/", "http://a%FFb/", "http://A%zzB/x", "http://a%2Fb/",
        "http://a%40b@c/", "http://a%25b/", "http://[ü]:8080/", "http://[::1%5D/", "http://x.test:70000/",
        "http://x.test:8a/", "http://x.test:80:80/", "foo://H%C3%BCst:0080/ä", "http://ex ample.com/",
        "http://%/", "http:K%C3%B6ln", "HTTP://XN--MNCHEN-3YA.DE/", "http://xn--a.com/", "mailto:Anna@x.test",
    };
    // Pieces put together in every order of three, from a fixed table.
    const std::string pieces[] = {"http://", "ws://", "a", "Ä", "%C3", "%", "%e2%80%ae", "\xFF", ".", ":0",
                                  ":", "@", "/", "?", "#", "[", "]", "xn--", "\u202E", "ß"};
    std::vector<std::string> cases(std::begin(odd), std::end(odd));
    for (const auto& a : pieces)
        for (const auto& b : pieces)
            for (const auto& c : pieces) cases.push_back("http://" + a + b + c + "/" + c);
    for (const auto& url : cases) {
        const std::string normal = normalAddress(url);
        EXPECT_EQ(normalAddress(normal), normal) << url;
        EXPECT_TRUE(sameAddress(url, normal)) << url;
    }
    EXPECT_EQ(normalAddress("http://a%E2%80%AEb/"), "http://a%E2%80%AEb/");
    EXPECT_EQ(normalAddress("http://a%e2%80%aeB/"), "http://a%E2%80%AEb/");
}

TEST(AddressForms, TheEditableTextKeepsTheEscapesOfAscii) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://x.test/K%C3%B6ln?ort=K%C3%B6ln#%C3%9Cber", "http://x.test/Köln?ort=Köln#Über"},
        // A blank, a character with a meaning and "%" itself keep their escape.
        {"http://x.test/a%20b%2Fc?q=Rhein%20%E2%82%AC%25", "http://x.test/a%20b%2Fc?q=Rhein%20€%25"},
        // Nothing invisible, nothing that turns the text around, no bytes of no text.
        {"http://x.test/%E2%80%AEd%E2%80%8Be%C2%A0f%F6", "http://x.test/%E2%80%AEd%E2%80%8Be%C2%A0f%F6"},
        // A host in Unicode where that is safe, and never decoded.
        {"http://xn--mnchen-3ya.invalid/K%C3%B6ln", "http://münchen.invalid/Köln"},
        {"http://%D0%B0pple.com/", "http://xn--pple-43d.com/"},
        {"http://xn--pple-43d.com/", "http://xn--pple-43d.com/"},
        {"http://a%E2%80%AEb/", "http://a%E2%80%AEb/"},
        {"http://%D0%B0pple.com@x.test/", "http://%D0%B0pple.com@x.test/"},  // the user, as written
        {"http://anna@xn--mnchen-3ya.invalid:8080/", "http://anna@münchen.invalid:8080/"},
        {"foo://h%C3%BCst/%C3%BC", "foo://h%C3%BCst/ü"},
    };
    for (const auto& [url, editable] : cases) EXPECT_EQ(readableAddress(url, Readable::editable), editable) << url;
    EXPECT_EQ(readableAddress("http://x.test/a%20b%2Fc?q=Rhein%20%E2%82%AC%25"), "http://x.test/a b%2Fc?q=Rhein €%25");
}

TEST(AddressForms, WhatDrawsNothingOrLooksLikeTheAddressesSyntaxStaysEscaped) {
    const std::string kept[] = {
        "%E3%85%A4", "%E1%85%9F", "%CD%8F", "%EF%B8%8F", "%EF%BF%BE", "%E2%80%8B", "%C2%AD",  // draw nothing
        "%EF%BC%8F", "%E2%88%95", "%E2%81%84", "%EF%BC%9F", "%EF%BC%83", "%EF%BC%A0", "%EF%BC%8E",  // ／ ∕ ⁄ ？ ＃ ＠ ．
        "%EF%BC%9A", "%E2%88%B6", "%E2%80%A4", "%EF%B9%96", "%CC%B8", "%E2%83%A5",  // ： ∶ ․ ﹖, overlays
    };
    for (const auto& escape : kept) {
        const std::string url = "http://x.test/a" + escape + "b?q=" + escape;
        EXPECT_EQ(readableAddress(url), url) << escape;
        EXPECT_EQ(readableAddress(url, Readable::editable), url) << escape;
    }
    // Letters, digits and marks of every script read as they are, whatever
    // they resemble: ノ and 丿 look like "/", the Arabic-Indic zero like ".".
    const std::pair<std::string, std::string> read[] = {
        {"%E3%83%8E%E3%83%BC%E3%83%88", "ノート"}, {"%E4%B8%BF", "丿"}, {"%D9%A0", "٠"},
        {"%C3%A4%C3%B6%C3%BC%C3%9F%E2%82%AC", "äöüß€"}, {"%E0%A4%83", "ः"}, {"%CC%88", "\u0308"},
    };
    for (const auto& [escape, text] : read)
        EXPECT_EQ(readableAddress("http://x.test/" + escape), "http://x.test/" + text) << escape;
}

TEST(AddressForms, AHostShowsInUnicodeOnlyWhereItCannotPassForAnother) {
    const std::pair<std::string, std::string> unicode[] = {
        {"xn--mnchen-3ya.de", "münchen.de"},
        {"xn--strae-oqa.de", "straße.de"},
        {"xn--bcher-kva.example", "bücher.example"},
        {"xn--80adxhks.xn--p1ai", "москва.рф"},          // Cyrillic, with no Latin look-alike
        {"xn--hxakic4aa.gr", "ελλάδα.gr"},               // Greek
        {"xn--wgv71a.jp", "日本.jp"},                    // Han
        {"xn--r8jz45g.xn--zckzah", "例え.テスト"},       // Han with Hiragana; Katakana
        {"xn--abc-s08fl0dtz6h.jp", "日本語abc.jp"},      // Latin with Han
        {"xn--3e0b707e.kr", "한국.kr"},                  // Hangul
        {"xn--mnchen-3ya.de.", "münchen.de."},
        {"example.com", "example.com"},
    };
    for (const auto& [ascii, shown] : unicode) EXPECT_EQ(shownHost(ascii), shown) << ascii;
    const std::string ascii[] = {
        "xn--pple-43d.com",     // Cyrillic а among Latin letters: аpple
        "xn--80ak6aa92e.com",   // all Cyrillic, read as Latin: аррӏе
        "xn--ggle-55da.com",    // gооgle with two Cyrillic о
        "xn--bm-gpa.com",       // ıbm: the dotless i reads as i
        "xn--a-bqc.com",        // a١: two systems of digits
        "xn--oogle-qmc.com",    // ɡoogle: a character not recommended for names
        "xn--lea60h.com",       // ė̇: a mark repeated
        "xn--a.com",            // no IDNA name
        "a%E2%80%AEb",          // refused by the engine: as written
    };
    for (const auto& host : ascii) EXPECT_EQ(shownHost(host), host) << host;
}

TEST(AddressForms, AnAddressSplitsIntoHostAndPathAsTheEngineSplitsIt) {
    struct Case {
        std::string url, host, path;
    } cases[] = {
        {"https://a.de/x/y?q=1#f", "a.de", "/x/y"},
        {"http://nutzer:pw@a.de:8080", "a.de", ""},
        {"https://www.sparkasse.de;.evil.example/konto", "www.sparkasse.de;.evil.example", "/konto"},
        {"http://intranet.local/x?rabatt=50%", "intranet.local", "/x"},
        {"http://[::1]:80/", "[::1]", "/"},
        {"about:blank", "", "blank"},
        {"file:///home/a.pdf", "", "/home/a.pdf"},
        {"kein Schema", "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = kv::addressParts(c.url);
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
    }
    // A host GLib's strict reading refuses the address for is a host all the same.
    EXPECT_EQ(kv::urlHost("http://intranet.local/x?rabatt=50%"), "intranet.local");
}
