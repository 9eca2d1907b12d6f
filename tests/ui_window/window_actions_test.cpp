// The window's shared actions on real web views.
#include "ui/palette/palette_commands.h"
#include "window_fixture.h"

using namespace kv;

namespace {

class WindowActionsTest : public kv::test::WindowTest {};

TEST_F(WindowActionsTest, SleepingBackgroundTabsSkipsTheShownOneAndThoseAHelperWorksIn) {
    server.serve("/", "<p>Seite</p>");
    auto shown = addTab(std::nullopt), claimed = addTab(std::nullopt), background = addTab(std::nullopt);
    for (const auto& t : {shown, claimed, background}) ASSERT_TRUE(load(t, "/"));
    auto asleep = addTab("https://schlaf.example/");
    browser->select(shown);
    claimed->agentSessionID.set(hub->newChat()->id);

    for (auto& command : paletteCommands(models()))
        if (command.title == "Hintergrund-Tabs schlafen legen") command.action();
    // The page is asked first whether it holds anything the user would lose.
    EXPECT_TRUE(kv::test::waitUntil([&] { return !background->webView(); }));
    EXPECT_TRUE(shown->webView());
    EXPECT_TRUE(claimed->webView());
    EXPECT_FALSE(background->webView());
    EXPECT_FALSE(asleep->webView());
    EXPECT_EQ(browser->tabs->size(), 4u);
}

}  // namespace
