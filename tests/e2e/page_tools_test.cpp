// Looking at a page through the running program's endpoint, as the CLI does
// with the test configuration file.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/text.h"
#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::readFile;

namespace {

std::string textOf(const Json& result, std::size_t block) {
    if (!result.contains("content") || result["content"].size() <= block) return result.dump();
    return result["content"][block].value("text", "");
}

}  // namespace

TEST(PageTools, LookAndReadPageOfTheSelectedTab) {
    kv::test::HttpServer web;
    web.serve("/seite", "<!doctype html><title>Testseite</title><style>body{margin:0;background:#fff}</style>"
                        "<h1>Willkommen</h1><a href='/weiter'>Weiter</a><input name=suche placeholder='Suchen'>");
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    k.send("open " + web.url("/seite"));
    std::string listed;
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        listed = textOf(k.callTool("tabs_list"), 0);
        return listed.find(" | Testseite | ") != std::string::npos;
    })) << listed;
    const std::string tabId = listed.substr(0, 6);

    const Json look = k.callTool("look");
    ASSERT_FALSE(look.value("isError", false)) << look.dump();
    ASSERT_EQ(look["content"].size(), 2u);
    const Json& image = look["content"][0];
    EXPECT_EQ(image["type"], "image");
    EXPECT_EQ(image["mimeType"], "image/jpeg");
    auto jpeg = base64Decode(image["data"].get<std::string>());
    ASSERT_TRUE(jpeg);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(jpeg->data()), jpeg->size(), nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_TRUE(picture);
    const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
    g_object_unref(loader);
    EXPECT_GT(width, 100);
    EXPECT_LE(width, 1280);

    const auto lines = splitKeepingEmpty(textOf(look, 1), '\n');
    ASSERT_EQ(lines.size(), 7u) << textOf(look, 1);
    EXPECT_EQ(lines[0], "Titel: Testseite");
    EXPECT_EQ(lines[1], "Adresse: " + web.url("/seite"));
    EXPECT_EQ(lines[2], "Tab: " + tabId + " · Scroll: 0 von 0 px");
    EXPECT_EQ(lines[3], "Bild: " + std::to_string(width) + "×" + std::to_string(height) +
                            " px (x/y für click beziehen sich auf dieses Bild).");
    EXPECT_EQ(lines[4], "## Elemente im Bild");
    EXPECT_EQ(lines[5], "[1] a → " + web.url("/weiter") + " \"Weiter\"");
    EXPECT_EQ(lines[6], "[2] input type=text placeholder=\"Suchen\" name=suche");

    const Json read = k.callTool("read_page", {{"max_chars", 100}});
    ASSERT_FALSE(read.value("isError", false)) << read.dump();
    EXPECT_EQ(textOf(read, 0), "Titel: Testseite\nAdresse: " + web.url("/seite") + "\nTab: " + tabId +
                                   "\nScrollposition: 0 von 0 px\n\n## Elemente\n" + lines[5] + "\n" + lines[6] +
                                   "\n\n## Text\nWillkommen\n\nWeiter");
}
