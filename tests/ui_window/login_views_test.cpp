// The save-password banner on the session's gnome-keyring.
#include "base/random.h"
#include "core/passwords.h"
#include "platform/secret_store.h"
#include "support/silent_secret_service.h"
#include "ui/login/save_banner.h"
#include "window_fixture.h"

using namespace kv;

namespace {

class LoginViewsTest : public kv::test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        host_ = "kv-" + secureRandomHex(4) + ".example.test";
        secret = "Kv-" + secureRandomHex(6);
    }
    void TearDown() override {
        for (const auto& e : passwords.entries.get())
            if (e.host.ends_with(host_)) runSync(passwords.remove(e));
        WindowTest::TearDown();
    }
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
    ASSERT_TRUE(kv::test::waitUntil([&] { return !browser->savePrompt.get(); }));
    EXPECT_TRUE(stored(host_, "anna"));
    EXPECT_EQ(runSync(passwords.password({host_, "anna", ""})), secret);
}

TEST_F(LoginViewsTest, BannerDismissStoresNothing) {
    SavePrompt prompt{host_, "", secret};
    browser->savePrompt.set(prompt);
    auto* banner = Gtk::make_managed<SaveBanner>(*browser, passwords, prompt);
    host(*banner);
    EXPECT_EQ(labels(*banner)[1], "ohne Benutzername");
    banner->dismissButton().clicked();
    EXPECT_FALSE(browser->savePrompt.get());
    kv::test::pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(stored(host_, ""));
}

TEST_F(LoginViewsTest, BannerStaysWhenTheKeyringRefuses) {
    // A keyring that never answers: the store gives up after its time-out.
    kv::test::SilentService silent;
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
    kv::test::pump(std::chrono::milliseconds(50));
    ASSERT_TRUE(browser->savePrompt.get());
    EXPECT_EQ(browser->savePrompt.get()->username, "anna");
}

}  // namespace
