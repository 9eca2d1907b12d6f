// The settings sheet against a real store and the session's keyring: the
// pickers and switches write the settings, which reach "settings.json"; the
// API key is kept in the keyring and never shown.
#include <gtkmm/comboboxtext.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/switch.h>
#include <sys/stat.h>

#include "agents/claude_access.h"
#include "core/files.h"
#include "core/tab.h"
#include "sheet_fixture.h"
#include "support/resource_lock.h"
#include "ui/sheets/claude_access_section.h"
#include "ui/sheets/settings_view.h"

using namespace kv;
using namespace kv::test;

namespace {

class SettingsViewTest : public SheetTest {
protected:
    SettingsView& open() {
        view = Gtk::make_managed<SettingsView>(models());
        show(*view);
        return *view;
    }
    Json storedSettings() {
        store->saveSettingsIfChanged();
        return Files::read("settings.json").value_or(Json());
    }
    SettingsView* view = nullptr;
};

TEST_F(SettingsViewTest, PickersAndSwitchWriteTheSettingsFile) {
    auto& v = open();
    EXPECT_EQ(v.engine().get_active_text(), "DuckDuckGo");
    v.engine().set_active_id("ecosia");
    EXPECT_EQ(store->settings->engine, SearchEngine::ecosia);
    EXPECT_NE(store->resolve("kalvorine test").value_or("").find("ecosia"), std::string::npos);

    v.sleepDelay().set_active(3);  // "Nie"
    EXPECT_EQ(store->settings->hibernateMinutes, 0);
    v.adblock().set_active(!store->settings->adblock);
    const bool adblock = store->settings->adblock;
    const Json stored = storedSettings();
    EXPECT_EQ(stored["engine"], "ecosia");
    EXPECT_EQ(stored["hibernateMinutes"], 0);
    EXPECT_EQ(stored["adblock"], adblock);

    // A delay written by hand matches no entry until one is chosen.
    store->settings.modify([](Settings& s) { s.hibernateMinutes = 45; });
    EXPECT_EQ(v.sleepDelay().get_active_row_number(), -1);
    v.sleepDelay().set_active(2);
    EXPECT_EQ(store->settings->hibernateMinutes, 60);
}

TEST_F(SettingsViewTest, SwitchingTheAdBlockerReloadsTheOpenPagesOnly) {
    auto awake = browser->newTab(std::string("about:blank"), true, nullptr, false, nullptr);
    auto asleep = browser->newTab(std::string("about:blank"), false, nullptr, false, nullptr);
    asleep->sleep();
    WebKitWebView* view = awake->ensureWebView(true);
    ASSERT_TRUE(waitUntil([&] { return !webkit_web_view_is_loading(view); }));
    auto& v = open();
    int loads = 0;
    auto id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, int* n) {
                                   if (e == WEBKIT_LOAD_STARTED) ++*n;
                               }),
                               &loads);
    v.adblock().set_active(!v.adblock().get_active());
    EXPECT_TRUE(waitUntil([&] { return loads == 1; }));
    EXPECT_EQ(asleep->webView(), nullptr);  // a sleeping tab is not woken
    store->settings.modify([](Settings& s) { s.engine = SearchEngine::google; });  // another setting: no reload
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(loads, 1);
    g_signal_handler_disconnect(view, id);
}

TEST_F(SettingsViewTest, NameModeAndProgramPath) {
    auto& v = open();
    auto& c = v.claude();
    c.name().set_text("Anna");
    EXPECT_EQ(store->settings->userName, "Anna");
    c.apiKey().set_active(true);
    EXPECT_TRUE(store->settings->useAPIKey);
    EXPECT_FALSE(c.loginHint().get_visible());
    EXPECT_TRUE(c.keysLink().get_visible());
    c.subscription().set_active(true);
    EXPECT_FALSE(store->settings->useAPIKey);
    EXPECT_TRUE(c.loginHint().get_visible());
    EXPECT_FALSE(c.keyEntryRow().get_visible());
    EXPECT_FALSE(c.storedKeyRow().get_visible());
    EXPECT_FALSE(c.keysLink().get_visible());

    TempDir dir;
    const auto program = dir.path() / "claude";
    writeFile(program, "#!/bin/sh\n");
    chmod(program.c_str(), 0755);
    std::filesystem::create_directory(dir.path() / "ordner");
    struct Case {
        std::string path;
        bool found;
    } cases[] = {{program.string(), true}, {(dir.path() / "ordner").string(), false}, {"~/claude", false}, {"", false}};
    for (const auto& k : cases) {
        c.path().set_text(k.path);  // each keystroke checks anew
        EXPECT_EQ(store->settings->claudePath, k.path);
        EXPECT_EQ(c.found(), k.found) << k.path;
        EXPECT_EQ(c.installLink().get_visible(), !k.found) << k.path;
        EXPECT_EQ(c.status().get_tooltip_text(),
                  k.found ? "Gefunden" : "Nicht gefunden – Claude Code installieren oder Pfad anpassen");
    }
    click(c.search());
    EXPECT_EQ(store->settings->claudePath, ClaudeAccess::detectPath());
    EXPECT_EQ(storedSettings()["userName"], "Anna");
}

TEST_F(SettingsViewTest, TheKeyGoesToTheKeyringAndIsNeverShown) {
    ResourceLock lock("api-key");
    ASSERT_TRUE(runSync(ClaudeAccess::setAPIKey(std::nullopt)));
    store->settings.modify([](Settings& s) { s.useAPIKey = true; });
    auto& v = open();
    auto& c = v.claude();
    ASSERT_TRUE(waitUntil([&] { return c.hasKey().has_value(); }));
    EXPECT_TRUE(c.keyEntryRow().get_visible());
    EXPECT_FALSE(c.storedKeyRow().get_visible());
    EXPECT_FALSE(c.saveKey().get_sensitive());
    c.keyInput().set_text(" \t ");
    EXPECT_FALSE(c.saveKey().get_sensitive());
    c.keyInput().set_text("  sk-ant-test-123 \n");
    EXPECT_TRUE(c.saveKey().get_sensitive());
    click(c.saveKey());
    ASSERT_TRUE(waitUntil([&] { return c.hasKey() == true; }));
    EXPECT_EQ(c.keyInput().get_text(), "");
    EXPECT_TRUE(c.storedKeyRow().get_visible());
    EXPECT_FALSE(c.keyEntryRow().get_visible());
    EXPECT_TRUE(runSync(ClaudeAccess::apiKey()) == std::optional<std::string>("sk-ant-test-123")) << "stored key differs";

    // A new sheet finds the stored key and shows only that one is there.
    gtk_widget_destroy(GTK_WIDGET(view->gobj()));
    auto& again = open();
    ASSERT_TRUE(waitUntil([&] { return again.claude().hasKey().has_value(); }));
    EXPECT_EQ(again.claude().hasKey(), true);
    EXPECT_TRUE(again.claude().storedKeyRow().get_visible());
    for (const auto& text : labels(again)) EXPECT_EQ(text.find("sk-ant-test"), std::string::npos);

    click(again.claude().removeKey());
    ASSERT_TRUE(waitUntil([&] { return again.claude().hasKey() == false; }));
    EXPECT_EQ(runSync(ClaudeAccess::apiKey()), std::nullopt);
    EXPECT_TRUE(again.claude().keyEntryRow().get_visible());
    EXPECT_EQ(again.claude().keyInput().get_text(), "");
}

}  // namespace
