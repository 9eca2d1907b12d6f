// The window's decisions as tables: composer and toolbar states, the address
// field's short face and badges, the texts that name keys, the thumbnail
// size, the thinking row and the pointer's spring, the quit question.
#include <gtest/gtest.h>

#include "ui/assistant/composer_state.h"
#include "ui/assistant/message_list.h"
#include "ui/assistant/thumbnail.h"
#include "ui/key_texts.h"
#include "ui/menu_model.h"
#include "ui/overlays/glide.h"
#include "ui/overlays/spring.h"
#include "ui/quit_question.h"
#include "ui/toolbar_state.h"

using namespace kv;

// While idle, send is present for every input and only its readiness depends on the text. While
// running, stop appears, and send joins it only once the input holds more than blanks: " \t" gives
// stop alone, "x" gives both. The tooltip follows the running state, not the input.
TEST(ComposerState, ButtonsByRunningAndInput) {
    struct Case {
        bool running;
        std::string input;
        bool stop, send, ready;
        std::string tooltip;
    } cases[] = {
        {false, "", false, true, false, "Senden (↩)"},
        {false, "   \n", false, true, false, "Senden (↩)"},
        {false, "Hallo", false, true, true, "Senden (↩)"},
        {true, "", true, false, false, "Nachreichen (↩)"},
        {true, " \t", true, false, false, "Nachreichen (↩)"},
        {true, "x", true, true, true, "Nachreichen (↩)"},
    };
    for (const auto& c : cases) {
        auto b = ComposerState::buttons(c.running, c.input);
        EXPECT_EQ(b.stop, c.stop) << c.running << "/" << c.input;
        EXPECT_EQ(b.send, c.send) << c.running << "/" << c.input;
        EXPECT_EQ(b.sendReady, c.ready) << c.running << "/" << c.input;
        EXPECT_EQ(b.sendTooltip, c.tooltip) << c.running << "/" << c.input;
    }
    EXPECT_EQ(ComposerState::placeholder("Velantor", false), "Velantor fragen oder beauftragen …");
    EXPECT_EQ(ComposerState::placeholder("Velantor", true), "Nachreichen – Velantor nimmt es gleich mit …");
    EXPECT_EQ(ComposerState::pageChipTooltip(true), "Der Helfer weiß, welche Seite du ansiehst");
    EXPECT_EQ(ComposerState::pageChipTooltip(false), "Seite nicht mitschicken");
    // U+00A0 is a no-break space, two bytes in UTF-8, so trimming ASCII blanks byte by byte would
    // leave it behind and make this input sendable.
    EXPECT_FALSE(ComposerState::sendable("\u00A0 \n\t"));
    EXPECT_TRUE(ComposerState::sendable("  a\n"));
}

TEST(ComposerState, HeaderTexts) {
    const std::string origin = "Morgenbericht";
    // A null origin means the conversation was not started by a trigger, and its title stands
    // unchanged.
    EXPECT_EQ(ComposerState::titleLine("Neues Gespräch", nullptr), "Neues Gespräch");
    EXPECT_EQ(ComposerState::titleLine("Morgenbericht", &origin), "Auslöser „Morgenbericht“");
    // The first letter goes to upper case and the rest to lower, so "SONNET" gives "Sonnet". A
    // letter after a hyphen or digit is not raised, as "Claude-3opus" shows, and an empty name
    // stays empty.
    for (auto [model, badge] : std::vector<std::pair<std::string, std::string>>{
             {"opus", "Opus"}, {"SONNET", "Sonnet"}, {"haiku", "Haiku"}, {"claude-3opus", "Claude-3opus"}, {"", ""}})
        EXPECT_EQ(ComposerState::modelBadge(model), badge) << model;
    // Only a subscription runs without credits.
    EXPECT_EQ(ComposerState::modelBadgeTooltip(false), "Läuft über dein Claude-Abo – keine Credits");
    EXPECT_EQ(ComposerState::modelBadgeTooltip(true), "");
    EXPECT_EQ(ComposerState::menuRow("Wetter", true), "⏱ Wetter");
    EXPECT_EQ(ComposerState::menuRow("Wetter", false), "Wetter");
}

// No tab at all and a tab without an address both leave the star off, since there is nothing to
// bookmark. An address turns it on whether or not it is bookmarked already; that only changes the
// symbol to "star.fill".
TEST(ToolbarState, ButtonsByTab) {
    using T = ToolbarState::Tab;
    struct Case {
        // T is filled by position, so a new or moved field shifts these rows silently where the
        // types agree. The first value drives back, the fourth marks a private tab, the fifth is
        // the address and the sixth fills the star.
        std::optional<T> tab;
        bool back, forward, star;
        std::string reload, starSymbol;
    } cases[] = {
        {std::nullopt, false, false, false, "arrow.clockwise", "star"},
        {T{true, false, false, false, std::nullopt, false}, true, false, false, "arrow.clockwise", "star"},  // start page
        {T{false, true, true, false, "https://a.de/", false}, false, true, true, "xmark", "star"},
        {T{false, false, false, false, "https://a.de/", true}, false, false, true, "arrow.clockwise", "star.fill"},
    };
    for (const auto& c : cases) {
        auto b = ToolbarState::buttons(c.tab);
        EXPECT_EQ(b.back, c.back);
        EXPECT_EQ(b.forward, c.forward);
        EXPECT_EQ(b.star, c.star);
        EXPECT_EQ(b.reloadSymbol, c.reload);
        EXPECT_EQ(b.starSymbol, c.starSymbol);
    }
}

// Privacy is decided before the scheme and needs no address, so a private https tab still gets the
// private badge. Otherwise a missing address gives no badge, https in either case gives the
// encrypted one, and other schemes, file and about included, count as unencrypted.
TEST(ToolbarState, BadgesAndTheShortAddress) {
    using B = ToolbarState::Badge;
    // Only the two values that the badge rows vary are parameters; the other flags stay false.
    auto tab = [](bool priv, std::optional<std::string> url) {
        return std::optional(ToolbarState::Tab{false, false, false, priv, std::move(url), false});
    };
    struct Case {
        std::optional<ToolbarState::Tab> tab;
        B badge;
    } cases[] = {
        {std::nullopt, B::none},
        {tab(true, "https://bank.de/"), B::privateTab},
        {tab(true, std::nullopt), B::privateTab},
        {tab(false, "https://bank.de/"), B::encrypted},
        {tab(false, "HTTPS://bank.de/"), B::encrypted},
        {tab(false, "http://bank.de/"), B::unencrypted},
        {tab(false, "file:///home/a.pdf"), B::unencrypted},
        {tab(false, "about:blank"), B::unencrypted},
        {tab(false, std::nullopt), B::none},
    };
    // The failure message prints "-" both for no tab and for a tab without an address.
    for (const auto& c : cases) EXPECT_EQ(ToolbarState::badge(c.tab), c.badge) << (c.tab && c.tab->url ? *c.tab->url : "-");
    EXPECT_EQ(ToolbarState::badgeTooltip(B::privateTab), "Privater Tab – nichts wird gespeichert");
    EXPECT_EQ(ToolbarState::badgeTooltip(B::unencrypted), "Nicht verschlüsselt");
    EXPECT_EQ(ToolbarState::badgeTooltip(B::encrypted), "");

    using D = ToolbarState::Display;
    struct Shown {
        // The host loses scheme and port, and the path loses query and fragment before it is
        // percent-decoded: "/docs/a%20b?q=1#top" becomes "/docs/a b", and a lone "/" becomes
        // empty. In "100%_Sicher" no two hex digits follow the percent sign, so it stays. An
        // address without a host is shown whole in the first part.
        std::string url;
        D display;
    } shown[] = {
        {"https://example.org/", {"example.org", ""}},
        {"https://example.org", {"example.org", ""}},
        {"https://example.org/docs/a%20b?q=1#top", {"example.org", "/docs/a b"}},
        {"http://localhost:8080/x", {"localhost", "/x"}},
        {"https://xn--mnchen-3ya.de/K%C3%B6ln", {"münchen.de", "/Köln"}},
        {"https://xn--pple-43d.com/", {"xn--pple-43d.com", ""}},
        {"http://[::1]:8080/", {"::1", ""}},
        {"http://intranet.local/Wiki/100%_Sicher?rabatt=50%", {"intranet.local", "/Wiki/100%_Sicher"}},
        // The engine keeps a ";" in the host: all of it is the host it goes to.
        {"https://www.sparkasse.de;.evil.example/konto", {"www.sparkasse.de;.evil.example", "/konto"}},
        {"about:blank", {"about:blank", ""}},
        {"file:///home/a/bericht.pdf", {"file:///home/a/bericht.pdf", ""}},
    };
    // Of the two xn-- hosts only the first is decoded. The second would mix a Cyrillic letter with
    // Latin ones and read like a different name, so it keeps its encoded form.
    for (const auto& s : shown) EXPECT_EQ(ToolbarState::display(s.url), s.display) << s.url;
    // Unlike the short display, this text keeps the scheme, but it decodes host and path in the
    // same way. No address gives an empty text rather than a placeholder.
    EXPECT_EQ(ToolbarState::addressText(std::nullopt), "");
    EXPECT_EQ(ToolbarState::addressText("https://a.de/x"), "https://a.de/x");
    EXPECT_EQ(ToolbarState::addressText("https://xn--mnchen-3ya.de/K%C3%B6ln"), "https://münchen.de/Köln");
}

TEST(KeyTexts, TheOtherPlatformsGlyphsInThisDesktopsWords) {
    EXPECT_EQ(KeyTexts::desktopKeys("Zurück (⌘[)"), "Zurück (Strg+[)");
    EXPECT_EQ(KeyTexts::desktopKeys("Vorwärts (⌘])"), "Vorwärts (Strg+])");
    // Comparing with the constants instead of literals ties the translated texts to the ones the
    // window uses; a change to either side alone fails here.
    EXPECT_EQ(KeyTexts::desktopKeys("Neu laden (⌘R)"), KeyTexts::reload);
    EXPECT_EQ(KeyTexts::desktopKeys("Lesezeichen (⌘D)"), KeyTexts::bookmark);
    EXPECT_EQ(KeyTexts::desktopKeys("Helfer-Leiste (⌘J)"), KeyTexts::helperPanel);
    EXPECT_EQ(KeyTexts::desktopKeys("Gesprächsmodus (⌘⇧Leertaste): sprechen statt tippen"), KeyTexts::voiceMode);
    // Modifiers are translated in the order they stand, so Alt comes before Strg here. The return
    // sign in the next case is no modifier and passes through unchanged.
    EXPECT_EQ(KeyTexts::desktopKeys("⌥⌘I"), "Alt+Strg+I");
    EXPECT_EQ(KeyTexts::desktopKeys("Senden (↩)"), "Senden (↩)");
}

TEST(KeyTexts, NameTheKeysTheMenuShows) {
    // Builds the expected text from the key the menu reports for the action, so changing a
    // shortcut in the menu without its tooltip constant fails.
    const auto named = [](const char* help, const char* action) {
        return std::string(help) + " (" + MainMenu::keyTextOf(action) + ")";
    };
    EXPECT_EQ(KeyTexts::back, named("Zurück", "back"));
    EXPECT_EQ(KeyTexts::forward, named("Vorwärts", "forward"));
    EXPECT_EQ(KeyTexts::reload, named("Neu laden", "reload"));
    EXPECT_EQ(KeyTexts::bookmark, named("Lesezeichen", "bookmark"));
    EXPECT_EQ(KeyTexts::helperPanel, named("Helfer-Leiste", "toggle-panel"));
    EXPECT_EQ(KeyTexts::voiceMode, named("Gesprächsmodus", "voice") + ": sprechen statt tippen");
}

TEST(Transcript, ThumbnailSizeAndThinkingRow) {
    // The picture is scaled by the smaller of 260/width and 170/height. For 1000 × 500 that is
    // min(0.26, 0.34), giving 260 × 130; for 500 × 1000 it is min(0.52, 0.17), giving 85 × 170.
    EXPECT_EQ(Thumbnail::displaySize(1000, 500), (Thumbnail::Size{260, 130}));
    EXPECT_EQ(Thumbnail::displaySize(500, 1000), (Thumbnail::Size{85, 170}));
    EXPECT_EQ(Thumbnail::displaySize(1280, 860)->height, 170);
    // A zero side has no proportion to keep, so the result is empty and callers have to check it
    // before use.
    EXPECT_FALSE(Thumbnail::displaySize(100, 0));
    EXPECT_FALSE(Thumbnail::displaySize(0, 100));
    struct Case {
        bool running, empty, lastIsAnswer, shown;
    } cases[] = {
        {true, true, false, true}, {true, false, false, true}, {true, false, true, false},
        {false, true, false, false}, {false, false, false, false}, {false, false, true, false},
    };
    // The row needs a running helper and a last message that is not yet an answer: it fills the
    // gap until the answer begins, and goes once there is one.
    for (const auto& c : cases) EXPECT_EQ(MessageList::showsThinking(c.running, c.empty, c.lastIsAnswer), c.shown);
}

TEST(PointerGlide, EasesInAndOutOverItsTime) {
    // The ease-in-out curve: slow at both ends, halfway at half the time.
    struct Case {
        double t, low, high;
    } cases[] = {{0, 0, 0}, {0.1, 0.01, 0.03}, {0.25, 0.12, 0.13}, {0.5, 0.5, 0.5}, {0.75, 0.87, 0.88}, {1, 1, 1}};
    // The rows give ranges, so the test fixes the shape and not one formula; 2t², for instance,
    // gives 0.02 at 0.1 and 0.125 at 0.25. The small margin lets the exact rows pass despite
    // rounding.
    for (const auto& c : cases) {
        EXPECT_GE(Glide2D::eased(c.t), c.low - 1e-9) << c.t;
        EXPECT_LE(Glide2D::eased(c.t), c.high + 1e-9) << c.t;
    }
    // Strictly rising over a hundred steps means the pointer neither stops nor turns back on its
    // way.
    double last = 0;
    for (int i = 1; i <= 100; ++i) {
        EXPECT_GT(Glide2D::eased(i / 100.0), last);
        last = Glide2D::eased(i / 100.0);
    }
    // A glide from (100, 50) to (300, 250) in 0.4 seconds. At 0.2 the eased share is 0.5, so x is
    // 100 + 0.5 · 200 = 200 and y is 150.
    const Glide2D g{100, 50, 300, 250, 0.4};
    EXPECT_EQ(g.xAt(0), 100);
    EXPECT_NEAR(g.xAt(0.2), 200, 1e-6);
    EXPECT_NEAR(g.yAt(0.2), 150, 1e-6);
    EXPECT_FALSE(g.doneAt(0.39));
    EXPECT_TRUE(g.doneAt(0.4));
    // Past its time the glide holds the target exactly, so a late frame cannot carry the pointer
    // beyond it.
    EXPECT_EQ(g.xAt(0.5), 300);
    EXPECT_EQ(g.yAt(7), 250);
}

TEST(PointerSpring, SettlesOnItsTargetWithoutMuchOvershoot) {
    Spring2D s{0, 0, 0, 0, 100, 50};
    double furthest = 0;
    int frames = 0;
    // The step reports whether the spring is still moving. The limit of 600 frames, ten seconds,
    // ends the loop for a spring that does not settle, and the frame check below then fails.
    while (s.step(1.0 / 60) && frames < 600) {
        furthest = std::max(furthest, s.x);
        ++frames;
    }
    // Exact equality holds only if the spring puts itself onto the target when it comes to rest,
    // rather than stopping somewhere close.
    EXPECT_EQ(s.x, 100);
    EXPECT_EQ(s.y, 50);
    EXPECT_LT(furthest, 101);           // damping 0.85 barely overshoots
    EXPECT_LT(frames, 60);              // about 0.45 s of response
    EXPECT_GT(frames, 15);
}

TEST(QuitQuestion, NamesHowManyTabsWouldLoseWhatWasTyped) {
    // One tab is written out as a word with a singular noun; from two on the number stands in the
    // text.
    EXPECT_EQ(QuitQuestion::message(1), "In einem Tab geht verloren, was du dort eingegeben hast.");
    EXPECT_EQ(QuitQuestion::message(2), "In 2 Tabs geht verloren, was du dort eingegeben hast.");
    EXPECT_EQ(QuitQuestion::message(12), "In 12 Tabs geht verloren, was du dort eingegeben hast.");
}
