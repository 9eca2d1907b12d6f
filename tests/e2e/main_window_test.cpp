// The main window end to end: the running program, driven by the test
// channel, its helper answering through the scripted stand-in, looked at
// through pictures of its own display.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/private_display.h"
#include "support/shot_files.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::readFile;
using kv::test::writeFile;

namespace {

struct Rgb {
    int r, g, b;
};

// The screen of the program's own display as the user sees it. The last
// picture taken is kept as a file when the test fails.
class Screenshot {
public:
    explicit Screenshot(kv::test::PrivateDisplay& display) : picture_(display.shot()) {
        latest() = picture_;
        pixbuf_ = picture_.get();
    }
    static std::shared_ptr<GdkPixbuf>& latest() {
        static std::shared_ptr<GdkPixbuf> last;
        return last;
    }
    Rgb at(int x, int y) const {
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) +
                          x * gdk_pixbuf_get_n_channels(pixbuf_);
        return {p[0], p[1], p[2]};
    }
    // Pixels of the rectangle within distance of the colour.
    int count(int x0, int y0, int x1, int y1, Rgb colour, double distance) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Rgb p = at(x, y);
                if (std::hypot(p.r - colour.r, p.g - colour.g, p.b - colour.b) <= distance) ++n;
            }
        return n;
    }
private:
    std::shared_ptr<GdkPixbuf> picture_;
    GdkPixbuf* pixbuf_ = nullptr;
};

struct KeepLatestOnFailure {
    ~KeepLatestOnFailure() {
        if (testing::Test::HasFailure()) kv::test::saveShot(Screenshot::latest().get(), "screen");
        Screenshot::latest().reset();
    }
};

// The helper colour of a hue: saturation 0.62, brightness 0.88.
Rgb helperColour(double hue) {
    double r, g, b;
    gtk_hsv_to_rgb(hue - std::floor(hue), 0.62, 0.88, &r, &g, &b);
    return {int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255))};
}

}  // namespace

TEST(MainWindow, AskShowsThePanelStreamsTheAnswerAndTheHelperWorksVisiblyUntilStopped) {
    kv::test::HttpServer web;
    web.serve("/seite", "<!doctype html><title>Fahrplan</title><body style='background:#fff'><p>Abfahrt 14:32");
    // A display of its own: no other program's window can lie over this one.
    kv::test::PrivateDisplay display{1280, 1024};
    KeepLatestOnFailure keep;
    KalvorineInstance k;
    k.setEnvironment("DISPLAY", display.name());
    // A known frame, so the page area sits at a known place on the screen.
    k.placeWindow(1280, 860);
    k.writeSettings(
        Json{{"claudePath", std::string(KV_TEST_FIXTURES) + "/claude-stand-in"}, {"useAPIKey", false}, {"showAIPanel", false}});
    // The helper answers, looks at the page (claiming the shown tab) and keeps working.
    Json turn = Json::array({Json{{"say", "Ich schaue mir die Seite an."}, {"chunks", Json::array({"Ich schaue ", "mir die Seite an."})}},
                             Json{{"mcp", {{"id", "t1"}, {"name", "look"}, {"arguments", Json::object()}}}},
                             Json{{"sleep", 60000}}});
    writeFile(k.root() / "script.json", Json{{"launches", Json::array({Json{{"turns", Json::array({turn})}}})}}.dump());
    k.setEnvironment("KV_STANDIN_SCRIPT", (k.root() / "script.json").string());
    k.setEnvironment("KV_STANDIN_LOG", (k.root() / "cli.jsonl").string());
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());

    k.send("open " + web.url("/seite"));
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        auto session = parseJson(readFile(k.dataDir() / "session.json"));
        return session && (*session)["tabs"][0].value("url", "") == web.url("/seite");
    }));
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return std::filesystem::exists(k.dataDir() / "helpers.json"); }));
    const auto helpers = parseJson(readFile(k.dataDir() / "helpers.json"));
    ASSERT_TRUE(helpers && !helpers->empty());
    const Rgb colour = helperColour((*helpers)[0]["hue"].get<double>());
    const Rgb sarvel{28, 16, 35}, bubble{58, 29, 99};  // the panel; noxel at 0.32 over it

    // The page column reaches the right edge while the panel is off.
    const int panelLeft = 1280 - 392, pageLeft = 239;
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return Screenshot(display).count(1000, 400, 1200, 600, {255, 255, 255}, 1) > 30000; }));
    EXPECT_EQ(Screenshot(display).count(pageLeft, 100, panelLeft, 850, colour, 40), 0);

    // "ask": the panel slides in and the transcript shows the question and the answer.
    k.send("ask Was steht hier?");
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        Screenshot s(display);
        return s.count(panelLeft + 1, 150, 1280, 800, sarvel, 2) > 100000 &&
               s.count(panelLeft + 1, 80, 1280, 800, bubble, 12) > 300;
    })) << readFile(k.outputFile());
    auto chats = [&] { return parseJson(readFile(k.dataDir() / "chats.json")).value_or(Json::array()); };

    // The look claims the shown tab: the border glows in the helper's colour.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return Screenshot(display).count(pageLeft, 100, panelLeft, 850, colour, 40) > 400; }))
        << "no border in the helper's colour";
    {
        Screenshot s(display);
        // The glow hugs the edges; the page's middle stays white.
        EXPECT_EQ(s.count(pageLeft + 60, 300, panelLeft - 60, 600, colour, 40), 0);
        EXPECT_GT(s.count(pageLeft, 100, pageLeft + 14, 850, colour, 60) + s.count(panelLeft - 14, 100, panelLeft, 850, colour, 60), 0);
    }

    // "stop" ends the turn, and the overlay goes with the claim.
    k.send("stop");
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        auto c = chats();
        return !c.empty() && c[0]["messages"].back()["text"] == "Angehalten.";
    })) << chats().dump();
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return Screenshot(display).count(pageLeft, 100, panelLeft, 850, colour, 40) == 0; }));
    auto c = chats();
    ASSERT_FALSE(c.empty());
    std::vector<std::string> kinds;
    for (const auto& m : c[0]["messages"]) kinds.push_back(m["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"user", "assistant", "tool", "info"}));
}
