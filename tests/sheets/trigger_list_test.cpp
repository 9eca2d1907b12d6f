// The trigger page against a real hub: creating, switching and deleting
// triggers, and what reaches "triggers.json".
#include <gtkmm/window.h>

#include "core/files.h"
#include "sheet_fixture.h"
#include "support/key_events.h"
#include "ui/sheets/trigger_list.h"

using namespace kv;
using namespace kv::test;

namespace {

class TriggerListTest : public SheetTest {
protected:
    TriggerList& open() {
        helperID = hub->helpers.get()[0].id;
        list = Gtk::make_managed<TriggerList>(*hub, helperID);
        show(*list);
        return *list;
    }
    void type(const std::string& title, const std::string& prompt) {
        list->title().set_text(title);
        list->prompt().get_buffer()->set_text(prompt);
    }
    Json storedTriggers() {
        hub->persistIfChanged();
        return Files::read("triggers.json").value_or(Json());
    }
    TriggerList* list = nullptr;
    Uuid helperID;
};

TEST_F(TriggerListTest, CreatesEachKindAndEmptiesNameAndOrder) {
    auto& l = open();
    EXPECT_TRUE(l.timePicker().get_visible());
    EXPECT_FALSE(l.interval().get_visible());
    l.hour().set_value(7);
    l.minute().set_value(30);
    type("Morgen-Nachrichten", "Fasse die Nachrichten zusammen");
    click(l.create());
    ASSERT_EQ(hub->triggers->size(), 1u);
    const Trigger daily = hub->triggers.get()[0];
    EXPECT_EQ(daily.schedule, Trigger::Schedule::daily(7, 30));
    EXPECT_EQ(daily.helperID, helperID);
    EXPECT_TRUE(daily.enabled);
    EXPECT_TRUE(daily.lastRun);
    EXPECT_EQ(l.title().get_text(), "");
    EXPECT_EQ(l.prompt().get_buffer()->get_text(), "");
    EXPECT_EQ(l.hour().get_value_as_int(), 7);  // the schedule stays for the next one
    settle();
    ASSERT_EQ(l.rows().size(), 1u);
    EXPECT_EQ(l.rows()[0].title->get_text(), "Morgen-Nachrichten");
    EXPECT_EQ(l.rows()[0].detail->get_text(), "täglich 07:30 · Fasse die Nachrichten zusammen");
    EXPECT_TRUE(l.rows()[0].lastRun->get_visible());
    EXPECT_TRUE(l.rows()[0].lastRun->get_text().raw().starts_with("zuletzt "));

    l.kind().set_active(1);
    EXPECT_FALSE(l.timePicker().get_visible());
    EXPECT_TRUE(l.interval().get_visible());
    l.interval().set_active_id("120");
    type("", "Schau nach neuen Mails");
    click(l.create());
    l.interval().set_active_id("15");
    type("", "Kurz");
    click(l.create());
    l.kind().set_active(2);
    EXPECT_FALSE(l.timePicker().get_visible());
    EXPECT_FALSE(l.interval().get_visible());
    type("", "Beim Start");
    click(l.create());
    settle();
    ASSERT_EQ(l.rows().size(), 4u);
    EXPECT_EQ(l.rows()[1].detail->get_text(), "alle 2 h · Schau nach neuen Mails");
    EXPECT_EQ(l.rows()[1].title->get_text(), "Schau nach neuen Mails");  // the order names it
    EXPECT_EQ(l.rows()[2].detail->get_text(), "alle 15 min · Kurz");
    EXPECT_EQ(l.rows()[3].detail->get_text(), "beim Start · Beim Start");

    const Json stored = storedTriggers();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[1]["schedule"], Json::parse(R"({"every":{"minutes":120}})"));
    EXPECT_EQ(stored[3]["schedule"], Json::parse(R"({"onLaunch":{}})"));
}

TEST_F(TriggerListTest, ABlankOrderCreatesNothingAndCtrlReturnCreates) {
    auto& l = open();
    type("Name", " \t ");
    click(l.create());
    EXPECT_TRUE(hub->triggers->empty());
    EXPECT_EQ(l.title().get_text(), "Name");

    l.prompt().get_buffer()->set_text("Per Tastatur");
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
    event->key.keyval = GDK_KEY_Return;
    event->key.state = GDK_CONTROL_MASK;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(window->gobj()), event);
    gdk_event_free(event);
    ASSERT_EQ(hub->triggers->size(), 1u);
    EXPECT_EQ(hub->triggers.get()[0].title, "Name");
    EXPECT_EQ(hub->triggers.get()[0].prompt, "Per Tastatur");
}

TEST_F(TriggerListTest, StrgReturnTakesTheTimeTypedInTheFieldStillBeingEdited) {
    auto& l = open();
    type("Abends", "Fasse den Tag zusammen");
    GdkWindow* keys = window->get_window()->gobj();
    // The minute typed, then the hour, whose field keeps the focus.
    for (auto [field, digits] : {std::pair{&l.minute(), "45"}, std::pair{&l.hour(), "21"}}) {
        field->grab_focus();  // takes the field's whole text, as a click into it does
        for (const char* d = digits; *d; ++d) pressKey(keys, GDK_KEY_0 + guint(*d - '0'));
        EXPECT_EQ(field->get_text(), digits);
    }
    ASSERT_TRUE(l.hour().is_focus());
    pressKey(keys, GDK_KEY_Return, GDK_CONTROL_MASK);
    ASSERT_EQ(hub->triggers->size(), 1u);
    EXPECT_EQ(hub->triggers.get()[0].schedule, Trigger::Schedule::daily(21, 45));
}

TEST_F(TriggerListTest, SwitchAndDeleteChangeTheHubsList) {
    const Uuid other = hub->helpers.get()[1].id;
    hub->triggers.set({Trigger::created(other, "Fremd", "P", Trigger::Schedule::onLaunch()),
                       Trigger::created(hub->helpers.get()[0].id, "Eigen", "P", Trigger::Schedule::every(60))});
    auto& l = open();
    ASSERT_EQ(l.rows().size(), 1u);  // another helper's triggers are not shown
    auto* toggle = l.rows()[0].toggle;
    toggle->set_active(false);
    EXPECT_FALSE(hub->triggers.get()[1].enabled);
    EXPECT_EQ(l.rows()[0].toggle, toggle);  // the row stays while it is switched
    EXPECT_EQ(storedTriggers()[1]["enabled"], false);
    toggle->set_active(true);
    EXPECT_TRUE(hub->triggers.get()[1].enabled);

    click(*l.rows()[0].remove);
    settle();
    ASSERT_EQ(hub->triggers->size(), 1u);
    EXPECT_EQ(hub->triggers.get()[0].title, "Fremd");
    EXPECT_TRUE(l.rows().empty());
}

}  // namespace
