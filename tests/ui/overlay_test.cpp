// The agent overlay over the shown tab: present exactly while a known
// conversation has claimed the tab, in its helper's colour, with a pointer,
// a ripple and the pill that stops the conversation.
#include "agents/chat_session.h"
#include "ui/content_area.h"
#include "ui/overlays/agent_glow.h"
#include "ui/theme/theme.h"
#include "ui_fixture.h"

using namespace kv;
using namespace kv::test;

class OverlayTest : public UiTest {};

TEST_F(OverlayTest, ShownWhileAConversationOwnsTheTabAndStoppedByThePill) {
    server.serve("/a", "<title>A</title>a");
    auto* area = Gtk::make_managed<ContentArea>(*browser, *hub);
    host(*area);
    auto tab = browser->newTab(server.url("/a"), true, nullptr, false, nullptr);
    auto& glow = area->glow();
    EXPECT_FALSE(glow.shown());
    EXPECT_FALSE(glow.pill().get_visible());

    // An owner the hub does not know shows nothing.
    tab->agentSessionID.set(Uuid::random());
    EXPECT_FALSE(glow.shown());

    auto session = hub->newChat(hub->helpers->at(1).id);
    tab->agentSessionID.set(session->id);
    EXPECT_TRUE(glow.shown());
    EXPECT_TRUE(glow.pill().get_visible());
    EXPECT_TRUE(glow.canvas().get_visible());
    EXPECT_EQ(glow.colour(), Theme::helperColour(hub->helpers->at(1).hue));
    EXPECT_EQ(glow.pillText(), hub->helpers->at(1).name + " arbeitet hier");
    EXPECT_EQ(glow.stopButton().get_label(), "Anhalten");

    // A helper that is gone: the hub's fallback helper's colour and name.
    const auto gone = hub->helpers->at(1);
    hub->helpers.modify([&](auto& list) { list.erase(list.begin() + 1); });
    EXPECT_EQ(glow.pillText(), hub->helpers->front().name + " arbeitet hier");
    hub->update(gone);

    // The pointer appears at once with a ripple, then glides to new points.
    tab->agentPointer.set(PagePoint{640, 820});
    ASSERT_TRUE(glow.pointerShown());
    EXPECT_EQ(glow.pointerShown()->x, 640);
    EXPECT_TRUE(waitUntil([&] { return glow.rippleRunning(); }));
    tab->agentPointer.set(PagePoint{100, 100});
    EXPECT_EQ(glow.pointerShown()->x, 640);
    EXPECT_TRUE(waitUntil([&] { return glow.pointerShown()->x == 100 && glow.pointerShown()->y == 100; }));
    EXPECT_TRUE(waitUntil([&] { return !glow.rippleRunning(); }));
    tab->agentClicks.set(tab->agentClicks.get() + 1);
    EXPECT_TRUE(waitUntil([&] { return glow.rippleRunning(); }));
    // A drag's move glides evenly instead of springing, and ends on its point.
    tab->glidePointer(PagePoint{300, 200}, 0.4);
    EXPECT_TRUE(glow.gliding());
    EXPECT_EQ(glow.pointerShown()->x, 100);
    EXPECT_TRUE(waitUntil([&] { return !glow.gliding(); }));
    EXPECT_EQ(glow.pointerShown()->x, 300);
    EXPECT_EQ(glow.pointerShown()->y, 200);
    tab->agentPointer.set(PagePoint{100, 100});
    EXPECT_FALSE(glow.gliding());
    EXPECT_TRUE(waitUntil([&] { return glow.pointerShown()->x == 100; }));

    // "Anhalten" stops the running conversation; its release ends the overlay.
    session->isRunning.set(true);
    glow.stopButton().clicked();
    EXPECT_FALSE(session->isRunning.get());
    EXPECT_EQ(session->messages->back().text, "Angehalten.");
    tab->agentSessionID.set(std::nullopt);
    tab->agentPointer.set(std::nullopt);
    EXPECT_FALSE(glow.shown());
    EXPECT_FALSE(glow.pill().get_visible());
    EXPECT_FALSE(glow.pointerShown());
}

TEST_F(OverlayTest, ABackgroundTabShowsItsOverlayWhenSelected) {
    server.serve("/a", "<title>A</title>a");
    server.serve("/b", "<title>B</title>b");
    auto* area = Gtk::make_managed<ContentArea>(*browser, *hub);
    host(*area);
    auto shown = browser->newTab(server.url("/a"), true, nullptr, false, nullptr);
    auto background = browser->newTab(server.url("/b"), false, nullptr, false, nullptr);
    auto session = hub->newChat();
    background->agentSessionID.set(session->id);
    EXPECT_FALSE(area->glow().shown());
    browser->select(background);
    EXPECT_TRUE(area->glow().shown());
    browser->select(shown);
    EXPECT_FALSE(area->glow().shown());
}
