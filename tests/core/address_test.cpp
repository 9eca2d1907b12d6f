#include <glib.h>
#include <gtest/gtest.h>

#include "core/store.h"
#include "support/test_env.h"

using namespace kv;

class AddressTest : public kv::test::DataDirTest {};

TEST_F(AddressTest, ResolvesTypedText) {
    Store store;
    store.settings.modify([](Settings& s) { s.engine = SearchEngine::duckduckgo; });
    const std::string home = g_get_home_dir();
    const std::string search = "https://duckduckgo.com/?q=";
    struct Case {
        std::string typed;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {" \t\n\r\u2003 ", std::nullopt},
        {"/tmp/a b.txt", "file:///tmp/a%20b.txt"},
        {"  /etc/hosts\n", "file:///etc/hosts"},
        {"~/Dokumente/x.pdf", "file://" + home + "/Dokumente/x.pdf"},
        {"~", search + "~"},
        {"about:blank", "about:blank"},
        {"HTTPS://Example.com/x?y=1", "HTTPS://Example.com/x?y=1"},
        {"file:///etc/hosts", "file:///etc/hosts"},
        {"example.com", "https://example.com"},
        {"münchen.de", "https://münchen.de"},
        {"https://münchen.de/straße", "https://münchen.de/straße"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"https://ex ample.com/a", search + "https://ex%20ample.com/a"},
        {"https://example.com/%zz", search + "https://example.com/%25zz"},
        {"192.168.0.1:8080", "https://192.168.0.1:8080"},
        {"localhost", "http://localhost"},
        {"localhost:3000/pfad", "http://localhost:3000/pfad"},
        {"1.2.3", "https://1.2.3"},
        {"bericht.txt", "https://bericht.txt"},
        {"wie geht das.html", search + "wie%20geht%20das.html"},
        {".versteckt", search + ".versteckt"},
        {"ende.", search + "ende."},
        {"mailto:a@b.de", "https://mailto:a@b.de"},
        {"kalvorine", search + "kalvorine"},
        {"C++", search + "C%2B%2B"},
        {"  zwei Wörter  ", search + "zwei%20W%C3%B6rter"},
    };
    for (const auto& c : cases) EXPECT_EQ(store.resolve(c.typed), c.url) << "typed: " << c.typed;

    store.settings.modify([](Settings& s) { s.engine = SearchEngine::google; });
    EXPECT_EQ(store.resolve("kalvorine"), "https://www.google.com/search?q=kalvorine");
}
