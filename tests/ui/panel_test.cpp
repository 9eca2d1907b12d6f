// The assistant panel and its composer against a real hub and conversations
// whose helper is the scripted stand-in.
#include <gdk/gdkkeysyms.h>

#include "mcp/mcp_server.h"
#include "support/claude_stand_in.h"
#include "ui/assistant/ai_panel.h"
#include "ui/assistant/composer.h"
#include "ui/assistant/message_list.h"
#include "ui/chat_focus.h"
#include "voice/voice.h"
#include "ui_fixture.h"

using namespace kv;
using namespace kv::test;

// Hosts a real panel on the fixture's browser, store and hub. Tests act through the panel's
// widgets, or through shared state such as the settings, and then check both the widgets and the
// conversation behind them. makePanel must run before key, which uses the stored panel.
class PanelTest : public UiTest {
protected:
    AIPanel& makePanel() {
        panel = Gtk::make_managed<AIPanel>(*browser, *store, *hub);
        host(*panel, 392, 800);
        return *panel;
    }
    // Puts a finished message straight into the conversation without a turn, so the conversation
    // is no longer empty but still idle.
    static void addMessage(ChatSession& s, ChatMessage::Kind kind, const std::string& text) {
        s.messages.mutate([&](auto& list) {
            ChatMessage m;
            m.kind = kind;
            m.text = text;
            m.done = true;
            list.push_back(m);
        });
    }
    // Builds a key press by hand and hands it straight to the composer's field, so the field needs
    // no focus. It must have its window already, which is why the panel is hosted first.
    void key(guint keyval, guint state = 0) {
        GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
        // gdk_event_free releases the event's window, so the event takes its own reference.
        e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(panel->composer().field().gobj()))));
        e->key.keyval = keyval;
        e->key.state = state;
        e->key.send_event = TRUE;
        // GTK expects a key event to carry its device, and a hand-made event has none until it is
        // set.
        gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(GTK_WIDGET(panel->composer().field().gobj()), e);
        gdk_event_free(e);
    }
    AIPanel* panel = nullptr;
};

TEST_F(PanelTest, ChipsSwitchTheHelperOrStartANewConversation) {
    auto& p = makePanel();
    const auto& helpers = hub->helpers.get();
    ASSERT_GE(helpers.size(), 2u);
    auto shown = p.session();
    EXPECT_EQ(p.chips().get_children().size(), helpers.size());
    // Every chip names its helper; only the selected one shows the name.
    std::vector<std::string> tips;
    for (auto* chip : p.chips().get_children()) tips.push_back(chip->get_tooltip_text());
    EXPECT_EQ(tips[0], helpers[0].name);
    EXPECT_EQ(tips[1], helpers[1].name);
    // The labels of the whole row are compared, so a name shown on a second chip would fail here.
    EXPECT_EQ(labels(p.chips()), std::vector<std::string>{hub->helper(shown->helperID.get()).name});

    // The empty, idle conversation is handed to the other helper.
    auto chipOf = [&](std::size_t i) { return static_cast<Gtk::Button*>(p.chips().get_children()[i]); };
    // Picks a helper that is not shown: with helper 0 shown this is 1, otherwise 0. The index back
    // below is then the other one of the first two.
    const std::size_t other = helpers[0].id == shown->helperID.get() ? 1 : 0;
    chipOf(other)->clicked();
    // The conversation object stays the same and only its helper changes, so no empty conversation
    // is left behind.
    EXPECT_EQ(p.session(), shown);
    EXPECT_EQ(shown->helperID.get(), helpers[other].id);
    // With a message, a new conversation for the clicked helper.
    addMessage(*shown, ChatMessage::Kind::user, "Hallo");
    const std::size_t back = other == 0 ? 1 : 0;
    chipOf(back)->clicked();
    EXPECT_NE(p.session(), shown);
    EXPECT_EQ(p.session()->helperID.get(), helpers[back].id);
    // The chip of the helper already shown changes nothing.
    auto now = p.session();
    chipOf(back)->clicked();
    EXPECT_EQ(p.session(), now);
}

TEST_F(PanelTest, NewConversationTitleBadgeAndFocus) {
    auto& p = makePanel();
    auto first = p.session();
    p.newChatButton().clicked();
    EXPECT_NE(p.session(), first);
    // A new conversation goes to the front of the hub's list.
    EXPECT_EQ(hub->sessions->front(), p.session());
    EXPECT_TRUE(p.composer().field().is_focus());
    EXPECT_EQ(p.titleLine().get_text(), "Neues Gespräch");
    EXPECT_EQ(p.newChatButton().get_tooltip_text(), "Neues Gespräch");

    // A trigger's run names its trigger; the badge capitalises the model.
    p.session()->origin.set(std::string("Morgenbericht"));
    EXPECT_EQ(p.titleLine().get_text(), "Auslöser „Morgenbericht“");
    const auto model = hub->helper(p.session()->helperID.get()).model;
    // Compares from the second character on, as the first may differ in case between the badge and
    // the model's name.
    EXPECT_EQ(std::string(p.modelBadge().get_text()).substr(1), model.substr(1));
    // The badge speaks of the subscription only in subscription mode.
    store->settings.modify([](Settings& s) { s.useAPIKey = false; });
    EXPECT_EQ(p.modelBadge().get_tooltip_text(), "Läuft über dein Claude-Abo – keine Credits");
    store->settings.modify([](Settings& s) { s.useAPIKey = true; });
    EXPECT_FALSE(p.modelBadge().get_has_tooltip());

    // A focus request from elsewhere focuses the field.
    p.chips().get_children()[0]->grab_focus();
    // The focus has to be elsewhere first, or the check after the request would pass without it.
    EXPECT_FALSE(p.composer().field().is_focus());
    ChatFocus::shared().ask();
    EXPECT_TRUE(p.composer().field().is_focus());
}

TEST_F(PanelTest, ComposerSendsWithReturnKeepsBlankTextAndShowsTheTurnsButtons) {
    MCPServer::shared().start();  // a conversation's launch waits for the endpoint
    ClaudeStandIn standIn;
    // One turn with three steps: it says a text, sleeps, and then reports its result, which ends
    // the turn.
    standIn.script(Json::array({Json{{"turns", Json::array({Json::array({Json{{"say", "Gern **geschehen**."}},
                                                                          Json{{"sleep", 300}},
                                                                          Json{{"result", {{"cost", 0.001}}}}})})}}}));
    auto& p = makePanel();
    auto& c = p.composer();
    auto session = p.session();
    EXPECT_TRUE(c.placeholderShown());
    EXPECT_EQ(c.placeholder(), hub->helper(session->helperID.get()).name + " fragen oder beauftragen …");
    // When idle, the send button shows even with an empty field. During a turn an empty field
    // shows only the stop button, and text brings the send button back.
    EXPECT_FALSE(c.stopButton().get_visible());
    EXPECT_TRUE(c.sendButton().get_visible());
    EXPECT_EQ(c.sendButton().get_tooltip_text(), "Senden (↩)");
    EXPECT_EQ(c.voiceButton().get_tooltip_text(), "Gesprächsmodus (Strg+Umschalt+Leertaste): sprechen statt tippen");

    // Blank text is not sent and stays.
    c.setInput("   ");
    key(GDK_KEY_Return);
    // Return on blank text neither clears the field nor adds a line break.
    EXPECT_EQ(c.input(), "   ");
    EXPECT_TRUE(session->messages->empty());
    // Shift+Return breaks the line; so does Return while an input method composes.
    c.setInput("Zeile");
    key(GDK_KEY_Return, GDK_SHIFT_MASK);
    EXPECT_EQ(c.input(), "Zeile\n");
    // Emitted by hand in place of an input method. A non-empty preedit text means a character is
    // still being composed, so Return must not send.
    g_signal_emit_by_name(c.field().gobj(), "preedit-changed", "ä");
    key(GDK_KEY_Return);
    EXPECT_TRUE(session->messages->empty());
    // The empty preedit ends the composing; without it the Return below would not send either.
    g_signal_emit_by_name(c.field().gobj(), "preedit-changed", "");

    // Return sends the text as typed; the transcript takes the panel's place.
    c.setInput("  Danke!\n");
    key(GDK_KEY_Return);
    EXPECT_EQ(c.input(), "");
    // The message is there right after the key press, with no wait, and the answer has not come in
    // yet.
    ASSERT_EQ(session->messages->size(), 1u);
    // The blanks in front and the line break at the end are gone: "  Danke!\n" is stored as
    // "Danke!".
    EXPECT_EQ(session->messages->front().text, "Danke!");
    ASSERT_NE(p.transcript(), nullptr);
    EXPECT_TRUE(session->isRunning.get());
    EXPECT_TRUE(c.stopButton().get_visible());
    EXPECT_FALSE(c.sendButton().get_visible());
    EXPECT_EQ(c.placeholder(), "Nachreichen – " + hub->helper(session->helperID.get()).name + " nimmt es gleich mit …");
    c.setInput("x");
    EXPECT_TRUE(c.sendButton().get_visible());
    EXPECT_EQ(c.sendButton().get_tooltip_text(), "Nachreichen (↩)");
    // Emptied without sending, so nothing is handed in later to the running turn.
    c.setInput("");

    // The answer streams into the transcript; the turn ends by itself.
    ASSERT_TRUE(waitUntil([&] { return !session->isRunning.get(); })) << session->messages->back().text;
    // The message keeps its Markdown signs as they came; formatting is left to the display.
    EXPECT_EQ(session->messages->back().text, "Gern **geschehen**.");
    EXPECT_FALSE(c.stopButton().get_visible());
    // At least the question and the answer; the transcript may hold further rows.
    EXPECT_GE(p.transcript()->rowCount(), 2u);
}

TEST_F(PanelTest, PageChipOnlyForATabWithAddress) {
    server.serve("/a", "<title>Fahrplan</title>a");
    auto& p = makePanel();
    auto& c = p.composer();
    EXPECT_FALSE(c.pageChip().get_visible());
    browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    // A tab without an address gives the helper no page to know about, so the chip stays hidden
    // although a tab is selected.
    EXPECT_FALSE(c.pageChip().get_visible());  // the start page
    auto tab = browser->newTab(server.url("/a"), true, nullptr, false, nullptr);
    EXPECT_TRUE(c.pageChip().get_visible());
    EXPECT_EQ(c.pageChip().get_tooltip_text(), "Der Helfer weiß, welche Seite du ansiehst");
    // The title arrives only with the loaded page, while the chip is visible as soon as the tab
    // has an address.
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Fahrplan"; }));
    auto texts = labels(c.pageChip());
    // Searched for among the labels, as the chip may carry others beside the title.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Fahrplan"), texts.end());
    c.pageChip().clicked();
    EXPECT_FALSE(c.includePage());
    EXPECT_EQ(c.pageChip().get_tooltip_text(), "Seite nicht mitschicken");
}

TEST_F(PanelTest, TheVoiceButtonShowsAndSwitchesConversationMode) {
    auto& p = makePanel();
    auto& voice = p.composer().voiceButton();
    // The symbol shown: the microphone, or the running waveform.
    auto symbol = [&] {
        // Relies on the button's layout: its child is a box with the microphone image first. The
        // casts are unchecked, so a change of that order must be made here too.
        auto* microphone = static_cast<Gtk::Image*>(static_cast<Gtk::Box*>(voice.get_child())->get_children().at(0));
        // Exactly one of the two symbols may be visible, and this is checked on each call,
        // whichever one is expected.
        EXPECT_NE(microphone->get_visible(), p.composer().waveform().get_visible());
        return microphone->get_visible() ? std::string(microphone->get_icon_name()) : "waveform";
    };
    EXPECT_EQ(symbol(), "audio-input-microphone-symbolic");
    // Voice is shared by the whole process, so the mode is switched here from outside the panel,
    // and the button must follow without being clicked.
    Voice::shared().active.set(true);
    EXPECT_EQ(symbol(), "waveform");
    // The visible flag changes at once, but being mapped also depends on the widgets around it, so
    // pending work runs first.
    settle();
    EXPECT_TRUE(p.composer().waveform().get_mapped());
    voice.clicked();  // on: the button ends it
    // This also leaves the shared mode switched off for the tests that follow.
    EXPECT_FALSE(Voice::shared().active.get());
    EXPECT_EQ(symbol(), "audio-input-microphone-symbolic");
}
