// The program on a German desktop and in the C locale: the same window, the
// same pictures and the same machine-readable numbers.
#include <gtest/gtest.h>
#include <locale.h>

#include <regex>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/private_display.h"
#include "support/shot_files.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::Pixel;
using kv::test::pixelAt;
using kv::test::readFile;
using kv::test::writeFile;

namespace {

constexpr int screenWidth = 1280, screenHeight = 860;

std::string textOf(const Json& result) {
    return result.contains("content") && !result["content"].empty() ? result["content"].back().value("text", "")
                                                                      : result.dump();
}

// Pixels that differ between two pictures of the screen.
int differingPixels(GdkPixbuf* a, GdkPixbuf* b) {
    int differing = 0;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const Pixel p = pixelAt(a, x, y), q = pixelAt(b, x, y);
            differing += !p.near(q.r, q.g, q.b, 6);
        }
    return differing;
}

// The white page with its dark heading, and no progress line above it.
bool drawn(GdkPixbuf* shot) {
    int white = 0, heading = 0, accent = 0;
    for (int y = 300; y < 700; y += 4)
        for (int x = 600; x < 1200; x += 4) white += pixelAt(shot, x, y).near(255, 255, 255, 1);
    for (int y = 80; y < 140; ++y)
        for (int x = 240; x < 480; ++x) heading += pixelAt(shot, x, y).near(0, 0, 0, 40);
    for (int y = 66; y < 78; ++y)
        for (int x = 240; x < screenWidth; ++x) accent += pixelAt(shot, x, y).near(124, 58, 237, 60);
    return white > 14000 && heading > 300 && accent == 0;
}

struct LocaleRun {
    std::shared_ptr<GdkPixbuf> window;  // the screen with the page drawn
    std::string waited;                 // wait_for's answer
    bool lookHasPicture = false;
    std::string log;
};

// Starts the program with the locale, shows the white page and asks the tools.
LocaleRun runWith(const std::string& locale, kv::test::HttpServer& web) {
    LocaleRun run;
    kv::test::PrivateDisplay display{screenWidth, screenHeight};
    KalvorineInstance k;
    k.setEnvironment("DISPLAY", display.name());
    k.setEnvironment("LC_ALL", locale);
    k.setEnvironment("LANG", locale);
    k.placeWindow(screenWidth, screenHeight);
    k.writeSettings(Json{{"showAIPanel", false}});
    if (!k.start()) {
        run.log = readFile(k.outputFile()) + k.log();
        return run;
    }
    k.send("open " + web.url("/seite"));
    // The page has loaded with its title, and the window has drawn it: the
    // heading is there, the progress line has gone, and the picture holds.
    KalvorineInstance::waitFor([&] { return textOf(k.callTool("tabs_list")).find(" | Testseite | ") != std::string::npos; });
    std::shared_ptr<GdkPixbuf> previous;
    KalvorineInstance::waitFor([&] {
        auto shot = display.shot();
        const bool settled = drawn(shot.get()) && previous && differingPixels(shot.get(), previous.get()) == 0;
        previous = shot;
        if (settled) run.window = shot;
        return settled;
    });
    const Json look = k.callTool("look");
    run.lookHasPicture = !look.value("isError", false) && look["content"].size() == 2 &&
                         look["content"][0].value("type", "") == "image" &&
                         !look["content"][0].value("data", "").empty();
    run.waited = textOf(k.callTool("wait_for", {{"text", "Willkommen"}, {"timeout", 2.5}}));
    run.log = readFile(k.outputFile()) + k.log();
    k.stop();
    return run;
}

}  // namespace

TEST(Locale, GermanDesktopShowsTheSameWindowAndWritesNumbersWithAPoint) {
    // The German locale comes from the test session (LOCPATH): without it the
    // test would compare the C locale with itself.
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    ASSERT_NE(german, locale_t(nullptr)) << "no de_DE.UTF-8 locale in this session";
    freelocale(german);

    kv::test::HttpServer web;
    web.serve("/seite", "<!doctype html><title>Testseite</title><style>body{margin:0;background:#fff}</style>"
                        "<h1>Willkommen</h1>");
    const LocaleRun de = runWith("de_DE.UTF-8", web);
    const LocaleRun c = runWith("C", web);
    ASSERT_TRUE(de.window) << "no window under de_DE.UTF-8\n" << de.log;
    ASSERT_TRUE(c.window) << "no window in the C locale\n" << c.log;

    // The theme's colours are the same pixel for pixel; the address field's
    // caret may blink between the two pictures.
    const int differing = differingPixels(de.window.get(), c.window.get());
    if (differing > 400) {
        kv::test::saveShot(de.window.get(), "locale-de");
        kv::test::saveShot(c.window.get(), "locale-c");
    }
    EXPECT_LE(differing, 400);

    for (const LocaleRun* run : {&de, &c}) {
        EXPECT_TRUE(run->lookHasPicture) << run->log;
        EXPECT_TRUE(std::regex_match(run->waited, std::regex("„Willkommen“ ist da \\(nach [0-9]+\\.[0-9] s\\)\\.")))
            << run->waited;
        EXPECT_EQ(run->log.find("Start fehlgeschlagen"), std::string::npos) << run->log;
    }
}
