// The palette, the helper colour, the monogram rules and the drawn marks,
// without a display: the marks draw into image surfaces.
#include <gtest/gtest.h>

#include <cairo.h>

#include <clocale>
#include <cmath>
#include <map>

#include "ui/assistant/voice_waveform.h"
#include "ui/progress_line.h"
#include "ui/theme/monogram.h"
#include "ui/theme/noxel_mark.h"
#include "ui/theme/tab_icon.h"
#include "ui/theme/theme.h"

using namespace kv;

namespace {

// A w × h image surface that a drawing function paints on.
struct Canvas {
    Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Un-premultiplied colour of a pixel.
    Rgba at(int x, int y) {
        cairo_surface_flush(surface);
        auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        uint32_t p = reinterpret_cast<uint32_t*>(row)[x];
        double a = (p >> 24) / 255.0;
        if (a == 0) return {0, 0, 0, 0};
        return {((p >> 16) & 255) / 255.0 / a, ((p >> 8) & 255) / 255.0 / a, (p & 255) / 255.0 / a, a};
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

bool near(const Rgba& a, const Rgba& b, double tolerance = 0.02) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance &&
           std::fabs(a.a - b.a) <= tolerance;
}

}  // namespace

TEST(Palette, HoldsTheThirteenColoursAsByteValues) {
    const std::map<std::string, std::array<int, 3>> bytes = {
        {"night", {18, 10, 23}},     {"sarvel", {28, 16, 35}},      {"bark", {39, 23, 49}},
        {"barkHover", {51, 32, 63}}, {"noxel", {124, 58, 237}},     {"noxelLight", {167, 139, 250}},
        {"juice", {192, 38, 211}},   {"leaf", {127, 176, 105}},     {"rose", {224, 86, 122}},
        {"text", {237, 230, 242}},   {"muted", {156, 141, 168}},    {"faint", {107, 92, 120}},
    };
    std::size_t seen = 0;
    for (const auto& entry : Theme::palette()) {
        ++seen;
        if (entry.name == "thorn") {
            EXPECT_EQ(entry.colour, (Rgba{1, 1, 1, 0.07}));
            continue;
        }
        auto expected = bytes.at(std::string(entry.name));
        EXPECT_EQ(entry.colour, Rgba::bytes(expected[0], expected[1], expected[2])) << entry.name;
        EXPECT_EQ(entry.colour.a, 1) << entry.name;
    }
    EXPECT_EQ(seen, 13u);
    EXPECT_NEAR(Theme::night.r, 0.070588, 1e-6);
    EXPECT_EQ(Theme::noxel.css(), "rgba(124,58,237,1)");
    EXPECT_EQ(Theme::thorn.css(), "rgba(255,255,255,0.07)");
}

TEST(Palette, CssIsTheSameUnderAGermanLocale) {
    // GTK adopts the user's locale at start; CSS must keep its decimal point.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "no de_DE.UTF-8 locale in this session";
    const std::string thorn = Theme::thorn.css(), half = Theme::noxel.opacity(0.5).css(),
                      fine = Rgba{0, 0, 0, 0.1234}.css();
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(thorn, "rgba(255,255,255,0.07)");
    EXPECT_EQ(half, "rgba(124,58,237,0.5)");
    EXPECT_EQ(fine, "rgba(0,0,0,0.123)");
}

TEST(HelperColour, IsTheHueAtSaturation062AndBrightness088) {
    struct Case {
        double hue;
        Rgba rgb;
    };
    const double v = 0.88, low = 0.88 * (1 - 0.62);
    for (auto c : {Case{0, {v, low, low}}, Case{1.0 / 3, {low, v, low}}, Case{2.0 / 3, {low, low, v}},
                   Case{1, {v, low, low}}, Case{0.5, {low, v, v}}}) {
        EXPECT_TRUE(near(Theme::helperColour(c.hue), c.rgb, 1e-9)) << c.hue;
        EXPECT_EQ(Theme::helperColour(c.hue).a, 1);
    }
}

TEST(Monogram, HashColourAndLetter) {
    EXPECT_EQ(Monogram::hash(""), 7);
    EXPECT_EQ(Monogram::letter(""), "·");
    EXPECT_TRUE(near(Monogram::colour(""), Rgba::hsb(7 / 997.0, 0.5, 0.75), 1e-12));
    // h = (7·31 + 'a') mod 997 = 314
    EXPECT_EQ(Monogram::hash("a"), (7 * 31 + 'a') % 997);
    EXPECT_EQ(Monogram::hash("ab"), ((7 * 31 + 'a') % 997 * 31 + 'b') % 997);
    // Case does not change the colour; the letter is always upper case.
    EXPECT_EQ(Monogram::hash("Abc"), Monogram::hash("abc"));
    EXPECT_EQ(Monogram::letter("Abc"), "A");
    EXPECT_EQ(Monogram::letter("abc"), "A");
    // Scalars beyond ASCII, and a first character that is a cluster.
    EXPECT_EQ(Monogram::hash("Ä"), (7 * 31 + 0xE4) % 997);
    EXPECT_EQ(Monogram::letter("ärger"), "Ä");
    EXPECT_EQ(Monogram::letter("e\u0301cole"), "E\u0301");
}

TEST(TabIcon, FaviconElseLogoElseMonogramOfTheHostWithoutWww) {
    using K = TabIcon::Kind;
    struct Case {
        bool favicon;
        std::optional<std::string> url;
        std::string title;
        K kind;
        std::string text;
    } cases[] = {
        {true, std::nullopt, "", K::favicon, ""},
        {true, "https://example.org/", "", K::favicon, ""},
        {false, std::nullopt, "Neuer Tab", K::logo, ""},
        {false, "https://www.example.org/a", "Beispiel", K::monogram, "example.org"},
        {false, "https://shop.www.example.org/", "", K::monogram, "shop.example.org"},
        {false, "file:///home/a/bericht.pdf", "bericht.pdf", K::monogram, "bericht.pdf"},
    };
    for (const auto& c : cases) {
        auto choice = TabIcon::choose(c.favicon, c.url, c.title);
        EXPECT_EQ(choice.kind, c.kind) << c.url.value_or("none");
        EXPECT_EQ(choice.monogramText, c.text) << c.url.value_or("none");
    }
}

TEST(NoxelMark, DrupeletOpacityFollowsThePhase) {
    for (int i = 0; i < 11; ++i) EXPECT_EQ(NoxelMark::opacity(i, std::nullopt), 1);
    EXPECT_NEAR(NoxelMark::opacity(0, 0.0), 1, 1e-12);
    EXPECT_NEAR(NoxelMark::opacity(10, 0.0), 0.45 + 0.55 * (1 - 4.0 / 11), 1e-12);
    EXPECT_NEAR(NoxelMark::opacity(10, 0.0), 0.80, 0.005);
    EXPECT_NEAR(NoxelMark::opacity(9, 0.0), 0.60, 0.005);
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(NoxelMark::opacity(i, 0.0), 0.45, 1e-12) << i;
    // Each drupelet is brightest as the phase passes i/11.
    EXPECT_NEAR(NoxelMark::opacity(5, 5 / 11.0), 1, 1e-9);
    EXPECT_EQ(NoxelMark::stemWidth(10), 1);
    EXPECT_NEAR(NoxelMark::stemWidth(100), 6, 1e-12);
    // 0.8 cycles a second from the clock: the same on every mark.
    EXPECT_NEAR(NoxelMark::workingPhase(0), 0, 1e-12);
    EXPECT_NEAR(NoxelMark::workingPhase(1), 0.8, 1e-12);
    EXPECT_NEAR(NoxelMark::workingPhase(1.25), 0, 1e-9);
    EXPECT_NEAR(NoxelMark::workingPhase(800000000.5), 0.4, 1e-6);
}

TEST(VoiceWaveform, TheBarsLightUpOneAfterAnother) {
    // One cycle a second, five bars: each has its turn for a fifth of it,
    // lit at once and fading through it; the others rest.
    for (int turn = 0; turn < VoiceWaveform::bars; ++turn)
        for (int i = 0; i < VoiceWaveform::bars; ++i)
            EXPECT_NEAR(VoiceWaveform::opacity(i, 7 + turn * 0.2 + 0.05),
                        i == turn ? 0.35 + 0.65 * 0.75 : VoiceWaveform::restingOpacity, 1e-9)
                << turn << " " << i;
    EXPECT_NEAR(VoiceWaveform::opacity(2, 0.4), 1, 1e-9);
    EXPECT_NEAR(VoiceWaveform::opacity(2, 0.5), 0.35 + 0.65 * 0.5, 1e-9);
}

TEST(NoxelMark, DrawsLeavesStemAndDrupelets) {
    Canvas canvas(100, 100);
    const Rgba colour = Theme::helperColour(0.6);
    NoxelMark::draw(canvas.cr, colour, 100, std::nullopt);
    // The bottom drupelet's centre (50, 88) lies outside its highlight.
    EXPECT_TRUE(near(canvas.at(50, 92), colour, 0.03));
    EXPECT_TRUE(near(canvas.at(20, 15), Theme::leaf, 0.03));  // the left leaf
    EXPECT_EQ(canvas.at(2, 2).a, 0);                          // a corner stays clear
    // With a phase the resting drupelets are faint.
    Canvas pulsing(100, 100);
    NoxelMark::draw(pulsing.cr, colour, 100, 0.0);
    EXPECT_NEAR(pulsing.at(50, 92).a, 1, 0.02);
    EXPECT_NEAR(pulsing.at(22, 66).a, 0.45, 0.03);  // drupelet 3
}

TEST(Monogram, DrawsATileWithItsColour) {
    Canvas canvas(40, 40);
    Monogram::draw(canvas.cr, "", 40);
    Rgba top = canvas.at(12, 3);
    EXPECT_TRUE(near(top, Monogram::colour("").opacity(top.a), 0.03));
    EXPECT_GT(canvas.at(12, 3).a, canvas.at(37, 30).a);  // fades towards the bottom right
    EXPECT_EQ(canvas.at(0, 0).a, 0);                     // rounded corner
}

TEST(ProgressLine, NeverNarrowerThanEightPercent) {
    EXPECT_EQ(ProgressLine::barWidth(0, 1000), 80);
    EXPECT_EQ(ProgressLine::barWidth(0.5, 1000), 500);
    EXPECT_EQ(ProgressLine::barWidth(1, 1000), 1000);
    Canvas canvas(200, 12);
    ProgressLine::draw(canvas.cr, 200, 0);
    EXPECT_TRUE(near(canvas.at(0, 1), Theme::noxel, 0.05));  // where the bar begins
    EXPECT_EQ(canvas.at(100, 1).a, 0);
}
