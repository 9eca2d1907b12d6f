#include <glib.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "core/browser.h"
#include "core/store.h"
#include "core/tab.h"
#include "support/test_env.h"

using namespace kv;

class AddressTest : public kv::test::DataDirTest {
protected:
    // A desktop of the test's own, before anything asks it: with a mail
    // program or with no application at all.
    void desktop(bool withMail) {
        const auto root = dataDir() / "desktop";
        std::filesystem::create_directories(root / "data" / "applications");
        std::filesystem::create_directories(root / "config");
        if (withMail) {
            kv::test::writeFile(root / "data" / "applications" / "kv-post.desktop",
                                "[Desktop Entry]\nType=Application\nName=Post\nExec=true %u\n"
                                "MimeType=x-scheme-handler/mailto;x-scheme-handler/tel;\n");
            kv::test::writeFile(root / "config" / "mimeapps.list",
                                "[Default Applications]\nx-scheme-handler/mailto=kv-post.desktop\n"
                                "x-scheme-handler/tel=kv-post.desktop\n");
        }
        g_setenv("XDG_DATA_HOME", (root / "data").c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", (root / "config").c_str(), TRUE);
        g_setenv("XDG_DATA_DIRS", (root / "none").c_str(), TRUE);
    }
};

TEST_F(AddressTest, ResolvesTypedText) {
    desktop(/*withMail=*/false);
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
        // Without its slashes a web address still names its host, as the engine reads it.
        {"http:%D0%B0pple.com/", "http://%D0%B0pple.com/"},
        {"HTTPS:/a.de/x", "HTTPS://a.de/x"},
        {"https:\\\\a.de", "https://a.de"},
        {"https:", "https:"},  // nothing after the colon: taken as typed, as before
        {"https://ex ample.com/a", search + "https://ex%20ample.com/a"},
        // A stray "%" is no fault: the engine takes the address as typed.
        {"https://example.com/%zz", "https://example.com/%zz"},
        {"http://intranet.local/x?rabatt=50%", "http://intranet.local/x?rabatt=50%"},
        {"http://intranet.local/Wiki/100%_Sicher", "http://intranet.local/Wiki/100%_Sicher"},
        {"http://intranet.local/x?token=abc%zz", "http://intranet.local/x?token=abc%zz"},
        {"intranet.local/x?rabatt=50%", "https://intranet.local/x?rabatt=50%"},
        {"http://%D0%B0pple.com/", "http://%D0%B0pple.com/"},
        // A port no address has, or a host the engine cannot name: no address.
        {"http://127.0.0.1:70000/", search + "http://127.0.0.1:70000/"},
        {"http://127.0.0.1:-1/", search + "http://127.0.0.1:-1/"},
        {"http://127.0.0.1:abc/", search + "http://127.0.0.1:abc/"},
        {"example.com:70000", search + "example.com:70000"},
        {"http://a%2Fb/", search + "http://a%252Fb/"},
        {"192.168.0.1:8080", "https://192.168.0.1:8080"},
        {"localhost", "http://localhost"},
        {"localhost:3000/pfad", "http://localhost:3000/pfad"},
        {"1.2.3", "https://1.2.3"},
        {"bericht.txt", "https://bericht.txt"},
        {"wie geht das.html", search + "wie%20geht%20das.html"},
        {".versteckt", search + ".versteckt"},
        {"ende.", search + "ende."},
        // A scheme and its colon are never made a host: without an
        // application of the desktop for it, such text is searched for.
        {"mailto:a@b.de", search + "mailto:a@b.de"},
        {"ftp://host/", search + "ftp://host/"},
        {"anna:geheim@example.com", search + "anna:geheim@example.com"},
        {"javascript:alert(document.cookie)", search + "javascript:alert(document.cookie)"},
        {"data:text/html,<b>x.y</b>", search + "data:text/html,%3Cb%3Ex.y%3C/b%3E"},
        {"kalvorine", search + "kalvorine"},
        {"C++", search + "C%2B%2B"},
        {"  zwei Wörter  ", search + "zwei%20W%C3%B6rter"},
    };
    for (const auto& c : cases) EXPECT_EQ(store.resolve(c.typed), c.url) << "typed: " << c.typed;

    store.settings.modify([](Settings& s) { s.engine = SearchEngine::google; });
    EXPECT_EQ(store.resolve("kalvorine"), "https://www.google.com/search?q=kalvorine");
}

// A desktop with a mail program: mail addresses go to it, other schemes it
// has nothing for are searched for.
TEST_F(AddressTest, SchemesTheDesktopOpensAreItsAddresses) {
    desktop(/*withMail=*/true);
    Store store;
    store.settings.modify([](Settings& s) { s.engine = SearchEngine::duckduckgo; });
    EXPECT_EQ(store.resolve("mailto:info@example.com"), "mailto:info@example.com");
    EXPECT_EQ(store.resolve(" MAILTO:info@example.com?subject=Gr%C3%BC%C3%9Fe "), "MAILTO:info@example.com?subject=Gr%C3%BC%C3%9Fe");
    EXPECT_EQ(store.resolve("mailto:info@example.com mit Gruß"),
              "https://duckduckgo.com/?q=mailto:info@example.com%20mit%20Gru%C3%9F");
    EXPECT_EQ(store.resolve("wetter:morgen.de"), "https://duckduckgo.com/?q=wetter:morgen.de");
    // Digits after the colon make no host and port of what has no host's name.
    EXPECT_EQ(store.resolve("tel:0301234567"), "tel:0301234567");
    EXPECT_EQ(store.resolve("localhost:3000/pfad"), "http://localhost:3000/pfad");

    // Opened, it goes to the desktop, as a page's link to it does; no tab changes.
    std::vector<std::string> handedOut;
    const auto saved = BrowserTab::openExternally();
    BrowserTab::openExternally() = [&](const std::string& url) { handedOut.push_back(url); };
    Browser browser(store);
    auto tab = BrowserTab::create(Uuid::random(), std::string("https://example.com/"), "Beispiel", false);
    tab->browser = &browser;
    tab->store = &store;
    browser.tabs.modify([&](Browser::TabList& list) { list.push_back(tab); });
    browser.selectedID.set(tab->id);
    browser.open("mailto:info@example.com", /*inNewTab=*/false);
    browser.open("mailto:anna@example.com", /*inNewTab=*/true);
    BrowserTab::openExternally() = saved;
    EXPECT_EQ(handedOut, (std::vector<std::string>{"mailto:info@example.com", "mailto:anna@example.com"}));
    EXPECT_EQ(browser.tabs->size(), 1u);
    EXPECT_EQ(tab->url.get(), "https://example.com/");
}
