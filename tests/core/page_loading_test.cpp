/*
 * Checks which addresses loadKind leaves to a normal request, which it loads as a file and which
 * it reads as text. The local cases use real files, because the name alone does not decide: size
 * and encoding count as well.
 */
#include <gtest/gtest.h>

#include "core/tab.h"
#include "support/test_env.h"

using namespace kv;
using Kind = BrowserTab::LoadKind;

TEST(PageLoading, ChoosesHowAnAddressIsLoaded) {
    kv::test::TempDir dir;
    // Writes the file and returns its file URI. The URI from GLib is copied into a string, since
    // it has to be freed here.
    auto file = [&](const std::string& name, const std::string& contents) {
        kv::test::writeFile(dir.path() / name, contents);
        char* uri = g_filename_to_uri((dir.path() / name).c_str(), nullptr, nullptr);
        std::string out = uri;
        g_free(uri);
        return out;
    };
    struct Case {
        std::string url;
        Kind kind;
    };
    // The size limit itself is already too much: one byte less is still text. Latin-1 bytes, a
    // missing file, a folder and the endless /dev/zero all fall back to Kind::file.
    const Case cases[] = {
        {"https://example.com/a.json", Kind::request},
        {"about:blank", Kind::request},
        {"data:text/plain,x", Kind::request},
        {file("bericht.PDF", "%PDF-1.4 kein text"), Kind::file},
        {file("seite.html", "<p>x</p>"), Kind::file},
        {file("daten.json", "{\"ä\": 1}"), Kind::text},
        {file("notiz.md", "# Titel"), Kind::text},
        {file("quelle.cpp", "int main() {}"), Kind::text},
        {file("leer.txt", ""), Kind::text},
        {file("latin1.txt", "Gr\xfc\xdf" "e"), Kind::file},
        {file("knapp.txt", std::string(BrowserTab::textSizeLimit - 1, 'a')), Kind::text},
        {file("zu-gross.txt", std::string(BrowserTab::textSizeLimit, 'a')), Kind::file},
        {"file://" + (dir.path() / "fehlt.txt").string(), Kind::file},
        {"file://" + dir.path().string() + "/", Kind::file},
        {"file:///dev/zero", Kind::file},
    };
    for (const auto& c : cases) EXPECT_EQ(BrowserTab::loadKind(c.url), c.kind) << c.url.substr(0, 120);

    std::string text;
    // The optional second argument receives the content that was read.
    ASSERT_EQ(BrowserTab::loadKind(file("t.txt", "hallo"), &text), Kind::text);
    EXPECT_EQ(text, "hallo");
}
