#include <gtest/gtest.h>

#include "base/address_forms.h"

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
        // Default ports go, others stay; a web address without path gets "/".
        {"http://x.test:80/a", "http://x.test/a"},
        {"https://x.test:443", "https://x.test/"},
        {"http://x.test:8080", "http://x.test:8080/"},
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
    EXPECT_FALSE(sameAddress("http://x.test/a", "http://x.test/a#x"));
    EXPECT_FALSE(sameAddress("http://x.test/K%C3%B6ln", "http://x.test/K%C3%83%C2%B6ln"));
}

TEST(AddressForms, TheEditableTextKeepsTheEscapesOfAscii) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://x.test/K%C3%B6ln?ort=K%C3%B6ln#%C3%9Cber", "http://x.test/Köln?ort=Köln#Über"},
        // A blank, a character with a meaning and "%" itself keep their escape.
        {"http://x.test/a%20b%2Fc?q=Rhein%20%E2%82%AC%25", "http://x.test/a%20b%2Fc?q=Rhein%20€%25"},
        // Nothing invisible, nothing that turns the text around, no bytes of no text.
        {"http://x.test/%E2%80%AEd%E2%80%8Be%C2%A0f%F6", "http://x.test/%E2%80%AEd%E2%80%8Be%C2%A0f%F6"},
        {"http://xn--mnchen-3ya.invalid/", "http://xn--mnchen-3ya.invalid/"},
    };
    for (const auto& [url, editable] : cases) EXPECT_EQ(readableAddress(url, Readable::editable), editable) << url;
    EXPECT_EQ(readableAddress("http://x.test/a%20b%2Fc?q=Rhein%20%E2%82%AC%25"), "http://x.test/a b%2Fc?q=Rhein €%25");
}
