// The save-password banner and the login key on the session's gnome-keyring.
#include "base/random.h"
#include "core/downloads.h"
#include "core/passwords.h"
#include "platform/secret_store.h"
#include "support/log_watch.h"
#include "support/silent_secret_service.h"
#include "support/http_server.h"
#include "tools/js.h"
#include "tools/script_runner.h"
#include "ui/login/login_fill.h"
#include "ui/login/login_menu.h"
#include "ui/login/save_banner.h"
#include "ui/toolbar.h"
#include "window_fixture.h"

using namespace kv;

namespace {

// An address of its own on the loopback network: tests running side by side
// on the one keyring never share the page's host.
std::string loopbackAddress() {
    return "127." + std::to_string(1 + secureRandomBelow(250)) + "." + std::to_string(secureRandomBelow(250)) + "." +
           std::to_string(1 + secureRandomBelow(250));
}

// The tests write to a real keyring that outlives them, so each works on a random host and removes
// what it saved.
class LoginViewsTest : public kv::test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        host_ = "kv-" + secureRandomHex(4) + ".example.test";
        secret = "Kv-" + secureRandomHex(6);
    }
    // Matching by ending also catches the login saved under "konto." + host_. Logins saved under a
    // loopback address do not end in host_, so the tests that make them remove them themselves.
    void TearDown() override {
        for (const auto& e : passwords.entries.get())
            if (e.host.ends_with(host_)) runSync(passwords.remove(e));
        WindowTest::TearDown();
    }
    // Compares the whole host, unlike the clean-up, and says nothing about the secret, which has
    // to be read separately.
    bool stored(const std::string& host, const std::string& user) {
        for (const auto& e : passwords.entries.get())
            if (e.host == host && e.username == user) return true;
        return false;
    }

    Passwords passwords{SecretStore::shared(), nullptr};
    std::string host_, secret;
};

TEST_F(LoginViewsTest, BannerSavesIntoTheKeyringThenGoes) {
    SavePrompt prompt{host_, "anna", secret};
    browser->savePrompt.set(prompt);
    auto* banner = Gtk::make_managed<SaveBanner>(*browser, passwords, prompt);
    host(*banner);
    EXPECT_EQ(labels(*banner), (std::vector<std::string>{"Passwort für " + host_ + " speichern?", "anna", "Speichern",
                                                         "Nicht jetzt"}));
    banner->saveButton().clicked();
    // The click only starts the save, and the prompt is emptied once it is through. The keyring
    // may be looked at only after this wait.
    ASSERT_TRUE(kv::test::waitUntil([&] { return !browser->savePrompt.get(); }));
    EXPECT_TRUE(stored(host_, "anna"));
    // Asks with an entry put together by hand, so host and user name alone must lead to the
    // secret.
    EXPECT_EQ(runSync(passwords.password({host_, "anna", ""})), secret);
}

TEST_F(LoginViewsTest, BannerDismissStoresNothing) {
    SavePrompt prompt{host_, "", secret};
    browser->savePrompt.set(prompt);
    auto* banner = Gtk::make_managed<SaveBanner>(*browser, passwords, prompt);
    host(*banner);
    EXPECT_EQ(labels(*banner)[1], "ohne Benutzername");
    banner->dismissButton().clicked();
    // No wait here: dismissing has to empty the prompt within the click itself.
    EXPECT_FALSE(browser->savePrompt.get());
    // Gives a save started by mistake the time to reach the keyring; checked at once, the list
    // would look right either way.
    kv::test::pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(stored(host_, ""));
}

TEST_F(LoginViewsTest, BannerStaysWhenTheKeyringRefuses) {
    // A keyring that never answers: the store gives up after its time-out.
    kv::test::SilentService silent;
    // Stands before the store is made and, as locals go in reverse order, is lifted only after the
    // store is gone.
    kv::test::BusNameOverride name(silent.name());
    SecretStore stuck(std::chrono::milliseconds(300));
    Passwords refusing(stuck, nullptr);
    SavePrompt prompt{host_, "anna", secret};
    browser->savePrompt.set(prompt);
    auto* banner = Gtk::make_managed<SaveBanner>(*browser, refusing, prompt);
    host(*banner);
    bool done = false;
    spawn([&]() -> Task<void> {
        co_await refusing.save(host_, "probe", "x", "");  // finishes after the banner's save
        done = true;
    });
    banner->saveButton().clicked();
    ASSERT_TRUE(kv::test::waitUntil([&] { return done; }));
    // Lets the banner's own save run to its end as well, so that a prompt emptied late would still
    // be noticed.
    kv::test::pump(std::chrono::milliseconds(50));
    // An ASSERT, since the next line reads through the optional and must not be reached when it is
    // empty.
    ASSERT_TRUE(browser->savePrompt.get());
    EXPECT_EQ(browser->savePrompt.get()->username, "anna");
}

TEST_F(LoginViewsTest, KeyMenuOnlyWhileTheSiteHasLogins) {
    auto tab = addTab("https://" + host_ + "/anmelden");
    auto* menu = Gtk::make_managed<LoginMenu>(passwords, tab);
    host(*menu);
    EXPECT_FALSE(menu->get_visible());

    // A login of a subdomain is offered on the parent host, without a reload.
    ASSERT_TRUE(runSync(passwords.save("konto." + host_, "anna", secret, "")));
    // No settling in between: the menu has to follow the list of logins by the time the save
    // returns.
    EXPECT_TRUE(menu->get_visible());
    EXPECT_EQ(tooltip(menu->keyButton()), "Gespeicherte Anmeldung eintragen");
    ASSERT_TRUE(runSync(passwords.save(host_, "", secret, "")));

    menu->keyButton().clicked();
    ASSERT_TRUE(menu->isOpen());
    // In the store's order, by host first: "konto.kv-…" before "kv-…".
    EXPECT_EQ(labels(*menu->list()),
              (std::vector<std::string>{"Anmelden auf " + host_, "anna", "(ohne Benutzername)"}));
    // The same button closes the list again, so the address changes below meet a closed menu.
    menu->keyButton().clicked();
    EXPECT_FALSE(menu->isOpen());

    // The parent's login on a subdomain; none on another site or without an address.
    tab->url.set("https://www.konto." + host_ + "/");
    EXPECT_TRUE(menu->get_visible());
    // This host ends in the same letters as host_ but not after a dot: "anders-kv-12.example.test"
    // is no subdomain of "kv-12.example.test". Comparing bare endings would show the key here.
    tab->url.set("https://anders-" + host_ + "/");
    EXPECT_FALSE(menu->get_visible());
    tab->url.set(std::nullopt);
    EXPECT_FALSE(menu->get_visible());
}

TEST_F(LoginViewsTest, PickingALoginFillsTheFormAsTyped) {
    const std::string ip = loopbackAddress();
    kv::test::HttpServer pages(ip);
    // The title follows what the page's own scripts see typed.
    pages.serve("/anmelden",
                "<html><body><form>"
                "<input id=u name=user type=text oninput=show()><input id=p type=password oninput=show()>"
                "</form><script>function show() { document.title = u.value + '|' + p.value; }</script>"
                "</body></html>");
    // Two logins on one host, listed by user name: the one without a name comes first, so it is
    // row 0 and "anna" is row 1.
    ASSERT_TRUE(runSync(passwords.save(ip, "anna", secret, "")));
    ASSERT_TRUE(runSync(passwords.save(ip, "", "nur-das-Passwort", "")));
    auto tab = addTab(std::nullopt);
    ASSERT_TRUE(loadURL(tab, pages.url("/anmelden")));
    auto* menu = Gtk::make_managed<LoginMenu>(passwords, tab);
    host(*menu);
    ASSERT_TRUE(menu->get_visible());

    menu->keyButton().clicked();
    ASSERT_EQ(menu->rows().size(), 2u);
    menu->rows()[1]->clicked();  // "anna"
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(kv::test::waitUntil([&] { return tab->title.get() == "anna|" + secret; })) << tab->title.get();

    // Without a user name only the password field is written.
    menu->keyButton().clicked();
    menu->rows()[0]->clicked();
    // "anna" is still there from the first fill, which shows that the name field was left alone,
    // and the new password has replaced the old one instead of being added to it.
    EXPECT_TRUE(kv::test::waitUntil([&] { return tab->title.get() == "anna|nur-das-Passwort"; }))
        << tab->title.get();
    // TearDown looks for host_ only and would leave these two in the keyring.
    for (const auto& e : passwords.entries.get())
        if (e.host == ip) runSync(passwords.remove(e));
}

TEST_F(LoginViewsTest, APageOfAnotherSiteThatTookThePlaceGetsNothing) {
    // The login was chosen for one site; by the time it is filled, the tab
    // shows a page of another one, with a form just like it.
    const std::string form = "<html><body><form><input id=u name=user type=text oninput=show()>"
                             "<input id=p type=password oninput=show()></form><script>function show() { "
                             "document.title = u.value + '|' + p.value; }</script></body></html>";
    const std::string ip = loopbackAddress();
    kv::test::HttpServer other(loopbackAddress());
    other.serve("/anmelden", form);
    ASSERT_TRUE(runSync(passwords.save(ip, "anna", secret, "")));
    // A copy, which stays usable for the fill and the removal whatever happens to the list
    // meanwhile.
    PasswordEntry entry;
    for (const auto& e : passwords.entries.get())
        if (e.host == ip) entry = e;
    auto tab = addTab(std::nullopt);
    ASSERT_TRUE(loadURL(tab, other.url("/anmelden")));
    // Called directly, without the menu, so the check under test is the one made at filling time.
    // runSync returns when the fill has ended, so the title read next is final.
    runSync(LoginFill::fill(passwords, tab, entry));
    // The page's own scripts would have put what they saw typed in the title.
    EXPECT_EQ(runSync(Tools::js(tab, JS::documentTitle())), "");
    runSync(passwords.remove(entry));
}

TEST_F(LoginViewsTest, ASleepingTabIsNotWokenToFill) {
    ASSERT_TRUE(runSync(passwords.save(host_, "anna", secret, "")));
    auto tab = addTab("https://" + host_ + "/");
    auto* menu = Gtk::make_managed<LoginMenu>(passwords, tab);
    host(*menu);
    // The key is there although nothing was loaded: the menu goes by the tab's address, not by its
    // page.
    menu->keyButton().clicked();
    ASSERT_EQ(menu->rows().size(), 1u);
    menu->rows()[0]->clicked();
    // Time for a web view to appear, should the click have started one.
    kv::test::pump(std::chrono::milliseconds(200));
    EXPECT_EQ(tab->webView(), nullptr);
}

TEST_F(LoginViewsTest, ToolbarCarriesTheKeyOfTheSelectedTab) {
    // The toolbar is given no password model, so the logins are saved and removed through the
    // process's shared one instead of the fixture's.
    auto& shared = Passwords::shared();
    Downloads downloads(dir_.path() / "Downloads");
    auto* bar = Gtk::make_managed<ToolbarView>(*browser, *store, *hub, downloads);
    host(*bar, 900, ToolbarView::height);
    // Searches the toolbar anew at each call and keeps no pointer, as the menu may be replaced
    // when the tab changes. Drawable means visible and mapped, so a key inside a hidden parent
    // does not count.
    auto keyShown = [&] {
        for (auto* key : all<LoginMenu>(*bar))
            if (key->get_is_drawable()) return true;
        return false;
    };
    auto tab = browser->newTab("https://" + host_ + "/", true, nullptr, false, nullptr);
    settle();
    EXPECT_FALSE(keyShown());
    ASSERT_TRUE(runSync(shared.save(host_, "anna", secret, "")));
    settle();
    EXPECT_TRUE(keyShown());
    browser->newTab(std::nullopt, true, nullptr, false, nullptr);  // a tab without address
    settle();
    EXPECT_FALSE(keyShown());
    browser->select(tab);
    settle();
    EXPECT_TRUE(keyShown());
    // The tab stays selected here, so the key has to go because of the list alone.
    for (const auto& e : shared.entries.get())
        if (e.host == host_) runSync(shared.remove(e));
    settle();
    EXPECT_FALSE(keyShown());
}

TEST_F(LoginViewsTest, KeyMenuClosedWithEscapeThenANewTabLeavesNothingBehind) {
    auto& shared = Passwords::shared();
    ASSERT_TRUE(runSync(shared.save(host_, "anna", secret, "")));
    Downloads downloads(dir_.path() / "Downloads");
    auto* bar = Gtk::make_managed<ToolbarView>(*browser, *store, *hub, downloads);
    host(*bar, 900, ToolbarView::height);
    browser->newTab("https://" + host_ + "/", true, nullptr, false, nullptr);
    // Each round goes from the key to a blank tab and back, so the later ones start with what an
    // earlier menu may have left.
    for (int round = 0; round < 3; ++round) {
        // A new watch for each round, so that a message is reported with the round it came in.
        kv::test::LogWatch log;
        // The key shows once the tab's saved logins are known.
        std::vector<LoginMenu*> menus;
        // The pointers are fetched again each round, since the tab changes may have replaced the
        // menu. Asking for exactly one also fails the round if an old menu is still in the
        // toolbar.
        ASSERT_TRUE(kv::test::waitUntil([&] {
            menus = all<LoginMenu>(*bar);
            return menus.size() == 1 && menus[0]->get_is_drawable();
        })) << "round " << round;
        click(menus[0]->keyButton());
        ASSERT_TRUE(menus[0]->isOpen());
        sendKey(GDK_KEY_Escape);  // the open popover has the keyboard
        // The tab may change only once the popover is closed; this test is about a menu that was
        // closed before its tab went out of view.
        ASSERT_TRUE(kv::test::waitUntil([&] { return !menus[0]->isOpen(); }));
        WindowActions::openBlankTab(*browser, false);  // what Strg+T does
        settle();
        // The front tab has to be the one with the login, as the next round waits for its key.
        auto previous = browser->tabs->front();
        browser->select(previous);
        settle();
        EXPECT_EQ(log.messages(), std::vector<std::string>{}) << "round " << round;
    }
    for (const auto& e : shared.entries.get())
        if (e.host == host_) runSync(shared.remove(e));
}

}  // namespace
