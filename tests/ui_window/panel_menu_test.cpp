// The assistant panel's conversation menu as it opens in the window: its
// rendered rows, the section heading also without rows, the delete item in
// the colour of destruction, and what its items do.
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separatormenuitem.h>

#include "agents/chat_session.h"
#include "ui/assistant/ai_panel.h"
#include "ui/theme/theme.h"
#include "window_fixture.h"

using namespace kv;

namespace {

class PanelMenuTest : public kv::test::WindowTest {
protected:
    AIPanel& show() {
        panel = Gtk::make_managed<AIPanel>(*browser, *store, *hub);
        host(*panel, 392, 800);
        return *panel;
    }
    // Opens the menu with a click on its button and waits until it is on screen.
    Gtk::Menu& open() {
        click(panel->menuButton());
        EXPECT_TRUE(kv::test::waitUntil([&] {
            auto* m = panel->conversationMenu();
            return m && m->get_mapped() && m->get_allocated_height() > 1;
        }));
        return *panel->conversationMenu();
    }
    // The menu's rows as shown: each item's text, "—" for a separator.
    static std::vector<std::string> rows(Gtk::Menu& menu) {
        std::vector<std::string> out;
        for (auto* child : menu.get_children()) {
            if (!child->get_visible()) continue;
            if (dynamic_cast<Gtk::SeparatorMenuItem*>(child)) out.push_back("—");
            else if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) out.push_back(item->get_label());
        }
        return out;
    }
    static Gtk::MenuItem* item(Gtk::Menu& menu, const std::string& text) {
        for (auto* child : menu.get_children())
            if (auto* i = dynamic_cast<Gtk::MenuItem*>(child); i && i->get_label() == text) return i;
        return nullptr;
    }
    static void addMessage(ChatSession& s) {
        s.messages.mutate([&](auto& list) {
            ChatMessage m;
            m.kind = ChatMessage::Kind::info;
            m.text = "x";
            list.push_back(m);
        });
    }
    AIPanel* panel = nullptr;
};

TEST_F(PanelMenuTest, TheFirstOpeningShowsTheHeadingAndEveryItemWithoutConversations) {
    auto& p = show();
    auto& menu = open();
    const std::string heading = "Gespräche mit " + hub->helper(p.session()->helperID.get()).name;
    EXPECT_EQ(rows(menu), (std::vector<std::string>{heading, "—", "Helfer & Auslöser bearbeiten …", "Dieses Gespräch löschen"}));
    EXPECT_FALSE(item(menu, heading)->get_sensitive());
    // Rows of a real menu, not an empty strip.
    EXPECT_GT(menu.get_allocated_height(), 3 * 16);
    EXPECT_GT(menu.get_allocated_width(), 150);

    // The delete item in the colour of destruction.
    auto* remove = item(menu, "Dieses Gespräch löschen");
    auto* label = remove->get_child();
    ASSERT_NE(label, nullptr);
    auto context = label->get_style_context();
    const Gdk::RGBA colour = context->get_color(context->get_state());
    EXPECT_NEAR(colour.get_red(), Theme::rose.r, 0.01);
    EXPECT_NEAR(colour.get_green(), Theme::rose.g, 0.01);
    EXPECT_NEAR(colour.get_blue(), Theme::rose.b, 0.01);
    menu.popdown();
}

TEST_F(PanelMenuTest, RowsOfTheHelpersConversationsWithMessagesNewestFirstAndWhatTheItemsDo) {
    auto& p = show();
    const Uuid helper = p.session()->helperID.get();
    for (int i = 0; i < 30; ++i) {
        auto s = hub->newChat(helper);
        s->title.set("Gespräch " + std::to_string(i));
        addMessage(*s);
    }
    auto run = hub->newChat(helper);
    run->title.set("Wetter");
    run->origin.set(std::string("Wetter"));
    addMessage(*run);
    auto otherHelper = hub->newChat(hub->helpers->at(1).id == helper ? hub->helpers->at(0).id : hub->helpers->at(1).id);
    otherHelper->title.set("Fremd");
    addMessage(*otherHelper);
    hub->newChat(helper);  // empty: never listed, and now the panel's

    auto& menu = open();
    auto shown = rows(menu);
    ASSERT_EQ(shown.size(), 1 + AIPanel::menuLimit + 3);
    EXPECT_EQ(shown[0], "Gespräche mit " + hub->helper(helper).name);
    EXPECT_EQ(shown[1], "⏱ Wetter");
    EXPECT_EQ(shown[2], "Gespräch 29");
    EXPECT_EQ(shown[AIPanel::menuLimit], "Gespräch 6");
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "Fremd"), shown.end());

    // A row shows its conversation.
    item(menu, "⏱ Wetter")->activate();
    menu.popdown();
    EXPECT_EQ(p.session(), run);
    // "Dieses Gespräch löschen" removes the shown one without asking.
    auto& again = open();
    item(again, "Dieses Gespräch löschen")->activate();
    again.popdown();
    EXPECT_EQ(hub->session(run->id), nullptr);
    EXPECT_NE(p.session(), run);
    auto& third = open();
    item(third, "Helfer & Auslöser bearbeiten …")->activate();
    third.popdown();
    EXPECT_EQ(browser->sheet.get(), Browser::Sheet::helpers);
}

}  // namespace
