// The window's views as a Linux user meets them: the menu bar's key texts,
// the address field under Strg+L and Return, the mouse's back and forward
// buttons, the start page opening an address through the page area, the
// voice strip following the panel's helper, and the least window size.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>

#include "base/random.h"
#include "core/downloads.h"
#include "core/passwords.h"
#include "agents/chat_session.h"
#include "support/log_watch.h"
#include "support/pictures.h"
#include "ui/address_field.h"
#include "ui/assistant/ai_panel.h"
#include "ui/assistant/composer.h"
#include "ui/assistant/message_list.h"
#include "ui/assistant/thumbnail.h"
#include "ui/assistant/voice_strip.h"
#include "ui/content_area.h"
#include "ui/login/login_menu.h"
#include "ui/login/save_banner.h"
#include "ui/main_window.h"
#include "ui/menu_bar.h"
#include "ui/menus.h"
#include "ui/mouse_navigation.h"
#include "ui/root_view.h"
#include "ui/start_page/start_page.h"
#include "ui/toolbar.h"
#include "ui/web_host.h"
#include "voice/voice.h"
#include "window_fixture.h"

using namespace kv;

namespace {

class LinuxWindowTest : public kv::test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // One application for the process, as in the menu tests.
        static Glib::RefPtr<Gtk::Application> shared = [] {
            auto a = Gtk::Application::create("de.vep.kalvorine.linuxwindow", Gio::APPLICATION_NON_UNIQUE);
            a->register_application();
            return a;
        }();
        app = shared;
        Menus::build(app, models());
        window->set_application(app);
        downloads = std::make_unique<Downloads>(dir_.path() / "Downloads");
    }
    void TearDown() override {
        window->unset_application();
        WindowTest::TearDown();
    }
    // Toolbar over the page area, as the root view lays them out.
    void showBrowser() {
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        toolbar = Gtk::make_managed<ToolbarView>(*browser, *store, *hub, *downloads);
        content = Gtk::make_managed<ContentArea>(*browser, *hub);
        column->pack_start(*toolbar, Gtk::PACK_SHRINK);
        column->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
        host(*column);
    }
    void press(const std::string& accelerator) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
        sendKey(key, mods);
    }

    Glib::RefPtr<Gtk::Application> app;
    std::unique_ptr<Downloads> downloads;
    ToolbarView* toolbar = nullptr;
    ContentArea* content = nullptr;
};

TEST_F(LinuxWindowTest, MenuBarWritesKeysInTheTooltipsWords) {
    auto* bar = Gtk::make_managed<MenuBarView>();
    host(*bar, 900, 40);
    std::map<std::string, std::string> shown;
    for (auto* top : bar->get_children())
        if (GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top->gobj())))
            for (auto* child : Glib::wrap(GTK_CONTAINER(menu))->get_children()) {
                auto* item = dynamic_cast<Gtk::MenuItem*>(child);
                if (!item) continue;
                auto label = all<Gtk::Label>(*item);
                if (!label.empty()) shown[label.front()->get_text()] = MenuBarView::keyLabel(*item);
            }
    ASSERT_GT(shown.size(), 40u);
    const std::map<std::string, std::string> expected{
        {"Vorheriger Tab", "Strg+Umschalt+Tab"},  {"Nächster Tab", "Strg+Tab"},
        {"Gesprächsmodus an/aus", "Strg+Umschalt+Leertaste"}, {"Helfer & Auslöser …", "Strg+Umschalt+H"},
        {"Passwörter …", "Strg+Alt+P"},           {"Kalvorine ausblenden", ""},
        {"Verlauf", "Strg+H"},                    {"Neu laden ohne Cache", "Strg+Umschalt+R"},
        {"Vollbild", "F11"},                      {"Über Kalvorine", ""},
        {"Zurück", "Alt+←"},                      {"Vorwärts", "Alt+→"},
    };
    for (const auto& [title, key] : expected) EXPECT_EQ(shown[title], key) << title;
    for (const auto& [title, key] : shown)
        for (const char* english : {"Shift", "Ctrl", "Left", "Right", "Space", "Tab "}) EXPECT_EQ(key.find(english), std::string::npos) << key;
}

TEST_F(LinuxWindowTest, AddressFieldSelectsOnStrgLAndShowsTheNewAddressAfterReturn) {
    server.serve("/seite", "<title>Seite</title>");
    server.serve("/ziel", "<title>Ziel</title>");
    auto tab = addTab(std::nullopt);
    browser->select(tab);
    showBrowser();
    ASSERT_TRUE(load(tab, "/seite"));
    settle();
    auto& field = toolbar->addressField();
    for (int time = 0; time < 2; ++time) {  // the second time the field has the focus already
        press("<Primary>l");
        ASSERT_TRUE(field.entry().is_focus());
        sendKey(GDK_KEY_x);
        EXPECT_EQ(field.text(), "x") << time;
    }
    // Return opens what was typed; the field then shows the new address.
    field.entry().set_text(server.url("/ziel"));
    sendKey(GDK_KEY_Return);
    EXPECT_FALSE(field.focused());
    ASSERT_TRUE(kv::test::waitUntil([&] { return tab->url.get() == server.url("/ziel"); }));
    EXPECT_EQ(field.text(), server.url("/ziel"));
    EXPECT_EQ(field.displayText(), "127.0.0.1/ziel");
}

TEST_F(LinuxWindowTest, AnAddressDecodingToNoUtf8ShowsAsWritten) {
    auto tab = addTab("https://example.org/caf%E9/x");
    browser->select(tab);
    kv::test::LogWatch log;
    showBrowser();
    EXPECT_EQ(toolbar->addressField().displayText(), "example.org/caf%E9/x");
    tab->url.set("https://example.org/caf%C3%A9/x");
    EXPECT_EQ(toolbar->addressField().displayText(), "example.org/café/x");
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(LinuxWindowTest, MouseButtonsEightAndNineGoBackAndForwardOverThePage) {
    // Going back fetches the first page anew, slowly, as a busy machine or
    // network would: its address shows at once, long before it is there.
    std::atomic<int> fetched{0};
    server.handle("/eins", [&](const kv::test::HttpRequest&) {
        kv::test::HttpResponse r;
        r.body = "<title>Eins</title>";
        r.headers.push_back({"Cache-Control", "no-store"});
        if (fetched++ > 0) r.delay = std::chrono::milliseconds(500);
        return r;
    });
    server.serve("/zwei", "<title>Zwei</title>");
    auto tab = addTab(std::nullopt);
    browser->select(tab);
    MouseNavigation mouse(*window);
    showBrowser();
    ASSERT_TRUE(load(tab, "/eins"));
    ASSERT_TRUE(load(tab, "/zwei"));
    ASSERT_TRUE(kv::test::waitUntil([&] { return tab->canGoBack.get(); }));
    auto* view = Glib::wrap(GTK_WIDGET(tab->webView()));
    auto shows = [&](const std::string& path) {
        return kv::test::waitUntil([&] { return tab->url.get() == server.url(path) && !tab->isLoading.get(); });
    };
    click(*view, MouseNavigation::backButton);
    ASSERT_TRUE(shows("/eins"));
    click(*view, MouseNavigation::forwardButton);
    EXPECT_TRUE(shows("/zwei"));
}

TEST_F(LinuxWindowTest, StartPageOpensAnAddressThroughThePageAreaAndIsGone) {
    // The page area makes its start page on the process's models, as in the program.
    server.serve("/ziel", "<title>Ziel</title>");
    Browser& shared = Browser::shared();
    auto tab = shared.newTab(std::nullopt, /*select=*/true, nullptr, false, nullptr);
    auto* area = Gtk::make_managed<ContentArea>(shared, *hub);
    host(*area);
    ASSERT_EQ(area->shown(), "start");
    auto pages = all<StartPage>(*area);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_TRUE(pages[0]->field().is_focus());
    pages[0]->field().set_text(server.url("/ziel"));
    kv::test::LogWatch log;
    pages[0]->field().activate();  // Return: the page area replaces the start page at once
    settle();
    EXPECT_EQ(area->shown(), "page");
    EXPECT_TRUE(all<StartPage>(*area).empty());
    EXPECT_EQ(tab->url.get(), server.url("/ziel"));
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
    window->remove();
    shared.close(tab);
}

TEST_F(LinuxWindowTest, VoiceStripFollowsThePanelsHelperAndTakesNoRoomWhileOff) {
    auto& voice = Voice::shared();
    auto* composer = Gtk::make_managed<Composer>(*browser, *hub);
    composer->setSession(hub->panelSession());
    host(*composer, 392, 300);
    // Off: the strip's place is not there, so it takes no spacing either.
    EXPECT_FALSE(composer->voiceSlot().get_visible());
    voice.active.set(true);
    voice.speaking.set(true);
    settle();
    EXPECT_TRUE(composer->voiceSlot().get_visible());
    auto strips = all<VoiceStrip>(*composer);
    ASSERT_EQ(strips.size(), 1u);
    const auto& helpers = hub->helpers.get();
    EXPECT_EQ(strips[0]->statusLabel().get_text(), helpers[0].name + " spricht …");
    // The empty conversation goes to another helper, which is then renamed.
    hub->switchPanel(helpers[1].id);
    EXPECT_EQ(strips[0]->statusLabel().get_text(), helpers[1].name + " spricht …");
    Helper renamed = hub->helpers.get()[1];
    renamed.name = "Umbenannt";
    hub->update(renamed);
    EXPECT_EQ(strips[0]->statusLabel().get_text(), "Umbenannt spricht …");
    // "Leise" stands right after the status text; the free space follows.
    settle();
    const auto status = strips[0]->statusLabel().get_allocation();
    const auto quiet = strips[0]->quietButton().get_allocation();
    EXPECT_LE(quiet.get_x() - (status.get_x() + status.get_width()), 8 + 1);
    EXPECT_LT(quiet.get_x() + quiet.get_width(), 392 - 40);
    voice.speaking.set(false);
    voice.active.set(false);
    EXPECT_FALSE(composer->voiceSlot().get_visible());
}

TEST_F(LinuxWindowTest, LongNamesNeverWidenTheSidebarOrThePanel) {
    store->settings.modify([](Settings& s) { s.showAIPanel = true; });
    auto tab = addTab(std::nullopt, std::string(120, 'T'));
    browser->select(tab);
    // A running helper with a long name and a long status line.
    Helper longName = hub->helpers.get()[0];
    longName.name = std::string(80, 'N');
    hub->update(longName);
    hub->panelSession()->title.set(std::string(120, 'S'));
    hub->panelSession()->isRunning.set(true);
    auto* root = Gtk::make_managed<RootView>(*browser, *store, *hub, *downloads);
    host(*root, 1280, 800);
    ASSERT_TRUE(kv::test::waitUntil([&] { return root->panelColumn().get_child_revealed(); }));
    settle();
    EXPECT_EQ(window->get_width(), 1280);
    EXPECT_EQ(root->sidebar().get_allocated_width(), RootView::sidebarWidth);
    ASSERT_TRUE(root->panel());
    EXPECT_EQ(root->panel()->get_allocated_width(), RootView::panelWidth);
    hub->panelSession()->isRunning.set(false);
}

// Every shown widget below root that lies outside its parent: content too
// wide for its column, running into its neighbour or cut off at the edge.
// What a scrolled window holds may lie above and below it, as it scrolls up
// and down, and beside it only where it scrolls sideways.
std::vector<std::string> outsideTheirParent(Gtk::Widget& root) {
    std::vector<std::string> out;
    auto rect = [&](Gtk::Widget& w) {
        int x = 0, y = 0;
        w.translate_coordinates(root, 0, 0, x, y);
        return Gdk::Rectangle(x, y, w.get_allocated_width(), w.get_allocated_height());
    };
    std::function<void(Gtk::Widget&, bool)> walk = [&](Gtk::Widget& parent, bool scrolled) {
        auto* container = dynamic_cast<Gtk::Container*>(&parent);
        if (!container) return;
        if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(&parent)) {
            Gtk::PolicyType sideways, upAndDown;
            scroller->get_policy(sideways, upAndDown);
            if (sideways != Gtk::POLICY_NEVER) return;
            scrolled = true;
        }
        const auto outer = rect(parent);
        for (auto* child : container->get_children()) {
            if (!child->get_mapped()) continue;
            const auto inner = rect(*child);
            const bool besides = inner.get_x() < outer.get_x() || inner.get_x() + inner.get_width() > outer.get_x() + outer.get_width();
            const bool aboveOrBelow = inner.get_y() < outer.get_y() || inner.get_y() + inner.get_height() > outer.get_y() + outer.get_height();
            if (besides || (aboveOrBelow && !scrolled)) {
                std::string classes;
                for (const auto& c : child->get_style_context()->list_classes()) classes += "." + c;
                out.push_back(std::string(G_OBJECT_TYPE_NAME(child->gobj())) + classes + " in " +
                              G_OBJECT_TYPE_NAME(parent.gobj()) + ": " + std::to_string(inner.get_width()) + " of " +
                              std::to_string(outer.get_width()));
            }
            walk(*child, scrolled);
        }
    };
    walk(root, false);
    return out;
}

TEST_F(LinuxWindowTest, AtTheLeastWindowSizeEveryViewFitsWithThePanelOpen) {
    auto& passwords = Passwords::shared();
    const std::string site = "kv-" + secureRandomHex(4) + ".example.test";
    ASSERT_TRUE(runSync(passwords.save(site, "anna", "Kv-" + secureRandomHex(6), "")));
    // The keyring and the voice mode are the session's: left as found, also after a failure.
    struct Restore {
        Passwords& passwords;
        std::string site;
        ~Restore() {
            Voice::shared().heard.set("");
            Voice::shared().active.set(false);
            for (const auto& e : passwords.entries.get())
                if (e.host == site) runSync(passwords.remove(e));
        }
    } restore{passwords, site};
    store->settings.modify([](Settings& s) { s.showAIPanel = true; });
    auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    frame->pack_start(*Gtk::make_managed<MenuBarView>(), Gtk::PACK_SHRINK);
    auto* root = Gtk::make_managed<RootView>(*browser, *store, *hub, *downloads);
    frame->pack_start(*root, Gtk::PACK_EXPAND_WIDGET);
    window->set_size_request(MainWindow::minWidth, MainWindow::minHeight);
    host(*frame, MainWindow::minWidth, MainWindow::minHeight);
    // One step after another, each adding what makes a column wider.
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        {"start page", [&] { browser->select(addTab(std::nullopt)); }},
        {"site with a login, its key in the toolbar",
         [&] { browser->select(addTab("https://" + site + "/" + std::string(200, 'p'), std::string(200, 'T'))); }},
        {"conversation with long texts and the voice strip", [&] {
             auto session = hub->panelSession();
             session->title.set(std::string(200, 'S'));
             for (auto kind : {ChatMessage::Kind::user, ChatMessage::Kind::assistant, ChatMessage::Kind::tool,
                               ChatMessage::Kind::error, ChatMessage::Kind::info}) {
                 ChatMessage m;
                 m.kind = kind;
                 m.text = std::string(200, 'w') + "\n\n```\n" + std::string(200, 'c') + "\n```";
                 m.done = true;
                 session->messages.mutate([&](auto& list) { list.push_back(std::move(m)); });
             }
             ChatMessage seen;  // what the helper saw, as a thumbnail
             seen.kind = ChatMessage::Kind::tool;
             seen.text = "Sieht sich die Seite an";
             seen.done = true;
             seen.image = std::make_shared<const std::string>(kv::test::jpeg(1280, 860));
             session->messages.mutate([&](auto& list) { list.push_back(std::move(seen)); });
             Voice::shared().active.set(true);
             Voice::shared().heard.set(std::string(300, 'h'));
         }},
        {"find bar and save-password banner over the page", [&] {
             browser->showFind.set(true);
             browser->savePrompt.set(SavePrompt{std::string(60, 'h') + ".example.test", std::string(100, 'u'), "geheim"});
         }},
    };
    for (const auto& [name, step] : steps) {
        step();
        ASSERT_TRUE(kv::test::waitUntil([&] { return root->panelColumn().get_child_revealed(); })) << name;
        settle();
        EXPECT_EQ(window->get_width(), MainWindow::minWidth) << name;
        EXPECT_EQ(window->get_height(), MainWindow::minHeight) << name;
        EXPECT_EQ(outsideTheirParent(*window), std::vector<std::string>{}) << name;
    }
    // The last step still had the key, the transcript, the strip and the banner on screen.
    auto keys = all<LoginMenu>(root->toolbar());
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(keys[0]->keyButton().get_is_drawable());
    ASSERT_TRUE(root->panel() && root->panel()->transcript());
    EXPECT_TRUE(root->panel()->composer().voiceSlot().get_is_drawable());
    // The picture fits the narrow panel in its proportions.
    auto thumbnails = all<Thumbnail>(*root->panel()->transcript());
    ASSERT_EQ(thumbnails.size(), 1u);
    EXPECT_TRUE(thumbnails[0]->get_mapped());
    const int width = thumbnails[0]->get_allocated_width();
    EXPECT_LT(width, 253);  // the whole picture would be 253 wide
    EXPECT_GT(width, 100);
    EXPECT_NEAR(thumbnails[0]->get_allocated_height(), width * 860.0 / 1280, 1);
    EXPECT_EQ(all<SaveBanner>(root->contentArea()).size(), 1u);
}

}  // namespace
