/*
 * Sends key events to a hosted window and checks what the application menu makes of them. SetUp
 * builds the menu on one shared application and adds the test window to it; press() parses an
 * accelerator string and sends the key, and the tests then read the browser, store and tab models.
 * One test swaps the actions for counters to check only the mapping. Where the others run the real
 * actions, each step builds on the state left by the step before.
 */
#include "ui/menus.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/entry.h>

#include <map>

#include "ui/chat_focus.h"
#include "ui/menu_model.h"
#include "window_fixture.h"

using namespace kv;

namespace {

class MenusTest : public kv::test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // One application for all tests: a second one in the process could not
        // register. Each test builds the menu anew on its own models.
        static Glib::RefPtr<Gtk::Application> shared = [] {
            // NON_UNIQUE leaves out the single-instance negotiation, so another process with the
            // same ID cannot take over. Registering emits startup without a call to run().
            auto a = Gtk::Application::create("de.vep.kalvorine.menutest", Gio::APPLICATION_NON_UNIQUE);
            a->register_application();
            return a;
        }();
        app = shared;
        bar = Menus::build(app, models());
        app->add_window(*window);
        host(entry);
    }
    void TearDown() override {
        // The shared application outlives the test, so the window leaves it before the base class
        // takes its own state down.
        app->remove_window(*window);
        WindowTest::TearDown();
    }
    // "<Primary><Shift>n" becomes the key n with Control and Shift. A string that does not parse
    // leaves key at 0; the assertion then ends press() but not the calling test.
    void press(const std::string& accelerator) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
        ASSERT_NE(key, 0u) << accelerator;
        sendKey(key, mods);
    }

    Glib::RefPtr<Gtk::Application> app;
    Glib::RefPtr<Gio::Menu> bar;
    Gtk::Entry entry;
};

TEST_F(MenusTest, EveryKeyFiresItsAction) {
    // Which action a key fires: each action is swapped for a counter under
    // its name (the real ones would hide or close the window).
    std::map<std::string, int> fired;
    // All actions are swapped before the first key is pressed, so a key bound to the wrong name
    // cannot run a real action either.
    for (const auto& [action, accel] : MainMenu::accelerators()) {
        ASSERT_TRUE(app->lookup_action(action)) << action;
        app->remove_action(action);
        app->add_action(action, [&fired, name = action] { ++fired[name]; });
    }
    for (const auto& [action, accel] : MainMenu::accelerators()) {
        // Cleared for each key: the whole map is compared, so a key that fires nothing, a second
        // action or the same one twice fails.
        fired.clear();
        press(accel);
        EXPECT_EQ(fired, (std::map<std::string, int>{{action, 1}})) << accel;
    }
}

// Returns "" for an item without the attribute or with one that is not a string. The "s" format
// hands over a newly allocated string, hence the g_free.
std::string attribute(GMenuModel* model, int item, const char* name) {
    gchar* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, item, name, "s", &value)) return "";
    std::string out = value;
    g_free(value);
    return out;
}

TEST_F(MenusTest, MenusAndItemsInOrder) {
    GMenuModel* model = G_MENU_MODEL(bar->gobj());
    ASSERT_EQ(g_menu_model_get_n_items(model), 7);
    EXPECT_EQ(attribute(model, 1, "label"), "Ablage");
    // The link getters return a new reference, released by the unrefs at the end; model itself is
    // only borrowed from bar.
    GMenuModel* file = g_menu_model_get_item_link(model, 1, G_MENU_LINK_SUBMENU);
    ASSERT_TRUE(file);
    ASSERT_EQ(g_menu_model_get_n_items(file), 2);  // the separator makes two sections
    GMenuModel* first = g_menu_model_get_item_link(file, 0, G_MENU_LINK_SECTION);
    EXPECT_EQ(attribute(first, 0, "label"), "Neuer Tab");
    EXPECT_EQ(attribute(first, 0, "action"), "app.new-tab");
    g_object_unref(first);
    g_object_unref(file);
    EXPECT_EQ(app->get_accels_for_action("app.fullscreen"), std::vector<Glib::ustring>{"F11"});
}

TEST_F(MenusTest, TabsByNumberAndCycling) {
    auto a = addTab(std::nullopt, "A");
    auto b = addTab(std::nullopt, "B");
    auto c = addTab(std::nullopt, "C");
    press("<Primary>9");
    EXPECT_EQ(browser->selectedID.get(), c->id);
    press("<Primary>2");
    EXPECT_EQ(browser->selectedID.get(), b->id);
    press("<Control>Tab");
    EXPECT_EQ(browser->selectedID.get(), c->id);
    press("<Control>Tab");  // wraps around
    EXPECT_EQ(browser->selectedID.get(), a->id);
    // GDK reports Shift+Tab as the keysym ISO_Left_Tab, so the key is named that way. From A, the
    // first tab, it wraps back to C.
    press("<Control><Shift>ISO_Left_Tab");
    EXPECT_EQ(browser->selectedID.get(), c->id);
}

TEST_F(MenusTest, NewTabsPaletteFindAndPanel) {
    addTab(std::nullopt, "A");
    const auto focus = browser->focusAddressBar.get();
    press("<Primary>t");
    press("<Primary><Shift>n");
    ASSERT_EQ(browser->tabs->size(), 3u);
    EXPECT_TRUE(browser->tabs->back()->isPrivate);
    EXPECT_EQ(browser->selectedID.get(), browser->tabs->back()->id);
    EXPECT_EQ(browser->focusAddressBar.get(), focus + 2);
    press("<Primary>l");
    EXPECT_EQ(browser->focusAddressBar.get(), focus + 3);

    press("<Primary>k");
    EXPECT_TRUE(browser->showPalette.get());
    press("<Primary>k");  // a second press closes it
    EXPECT_FALSE(browser->showPalette.get());
    press("<Primary>f");
    EXPECT_TRUE(browser->showFind.get());

    store->settings.modify([](Settings& s) { s.showAIPanel = false; });
    const auto asked = ChatFocus::shared().request.get();
    press("<Primary>e");
    EXPECT_TRUE(store->settings->showAIPanel);
    EXPECT_EQ(ChatFocus::shared().request.get(), asked + 1);
    press("<Primary>j");
    EXPECT_FALSE(store->settings->showAIPanel);

    press("<Primary><Alt>p");
    EXPECT_EQ(browser->sheet.get(), Browser::Sheet::passwords);
    press("<Primary><Shift>h");
    EXPECT_EQ(browser->sheet.get(), Browser::Sheet::helpers);
    press("<Primary>y");
    EXPECT_EQ(browser->sheet.get(), Browser::Sheet::history);
    press("<Primary>comma");
    EXPECT_EQ(browser->sheet.get(), Browser::Sheet::settings);

    // Still the private tab opened above. Its pin does not stop the close key, and the count goes
    // from 3 to 2.
    press("<Primary><Shift>p");
    EXPECT_TRUE(browser->selected()->pinned.get());
    press("<Primary>w");
    EXPECT_EQ(browser->tabs->size(), 2u);
}

TEST_F(MenusTest, ZoomStaysWithinItsLimitsAndSleepingTabsIgnoreIt) {
    server.serve("/", "<p>Seite</p>");
    auto tab = addTab(std::nullopt);
    ASSERT_TRUE(load(tab, "/"));
    browser->select(tab);
    auto zoom = [&] { return webkit_web_view_get_zoom_level(tab->webView()); };
    for (int i = 0; i < 25; ++i) press("<Primary>plus");
    EXPECT_DOUBLE_EQ(zoom(), 3.0);
    for (int i = 0; i < 35; ++i) press("<Primary>minus");
    EXPECT_DOUBLE_EQ(zoom(), 0.3);
    press("<Primary>0");
    EXPECT_DOUBLE_EQ(zoom(), 1.0);
    // Leaves the factor above 1, so the 1.0 after waking shows that it was not carried over.
    press("<Primary>plus");
    tab->sleep();
    press("<Primary>plus");  // nothing to zoom
    EXPECT_FALSE(tab->webView());
    press("<Primary>r");  // reload wakes it, at factor 1
    ASSERT_TRUE(tab->webView());
    EXPECT_DOUBLE_EQ(zoom(), 1.0);
}

TEST_F(MenusTest, EditKeysReachTheFocusedField) {
    entry.set_text("Hallo Welt");
    entry.grab_focus();
    press("<Primary>a");
    int start = 0, end = 0;
    ASSERT_TRUE(entry.get_selection_bounds(start, end));
    EXPECT_EQ(end - start, 10);
    press("<Primary>x");
    EXPECT_EQ(entry.get_text(), "");
    press("<Primary>v");
    // Pasting requests the clipboard's text, which arrives through the main loop, so the result is
    // awaited.
    EXPECT_TRUE(kv::test::waitUntil([&] { return entry.get_text() == "Hallo Welt"; }));
}

}  // namespace
