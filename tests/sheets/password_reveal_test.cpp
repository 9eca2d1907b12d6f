// Showing and copying a stored password from the passwords sheet: only after
// the owner check, on the session's real keyring.
#include "ui/sheets/password_reveal.h"

#include <gtest/gtest.h>

#include "base/random.h"
#include "platform/secret_store.h"
#include "support/owner_auth_double.h"
#include "support/wait.h"

using namespace kv;

namespace {

// Passes the secret only through a comparison, never into a message.
#define EXPECT_SHOWN(actual, expected) EXPECT_TRUE((actual) == std::optional<std::string>(expected)) << "shown password differs"

// An owner check that stays open until the test answers it.
class HeldOwnerAuth final : public OwnerAuth {
public:
    // Each call adds its own waiter and then suspends, so several checks can be open at once. The
    // coroutine shares ownership of its waiter, which therefore survives the clearing of the list
    // in answerAll().
    Task<bool> authenticate(std::string) override {
        ++asked;
        auto answer = std::make_shared<Waiter<bool>>();
        pending.push_back(answer);
        co_return co_await answer->wait();
    }
    // Gives the same answer to every open check and forgets them, so that a later call does not
    // answer them twice.
    void answerAll(bool ok) {
        for (auto& w : pending) w->set(ok);
        pending.clear();
    }
    int asked = 0;
    std::vector<std::shared_ptr<Waiter<bool>>> pending;
};

class PasswordRevealTest : public testing::Test {
protected:
    // Stores a fresh random password under a random host, so tests do not meet entries of other
    // runs in the shared keyring. The entry carries the same host and user name, and the tests use
    // its id to ask what is shown.
    void SetUp() override {
        password = "Kv-" + secureRandomHex(8);
        ASSERT_TRUE(runSync(accepting.save(host, "anna", password, "")));
        entry = PasswordEntry{host, "anna", ""};
    }
    void TearDown() override { runSync(accepting.remove(entry)); }

    // The doubles are declared before the two Passwords objects because members are initialised in
    // this order and each object takes its double. Both objects use the same keyring, so what is
    // saved through accepting can also be found through refusing.
    std::shared_ptr<test::OwnerAuthDouble> yes = std::make_shared<test::OwnerAuthDouble>(true);
    std::shared_ptr<test::OwnerAuthDouble> no = std::make_shared<test::OwnerAuthDouble>(false);
    Passwords accepting{SecretStore::shared(), yes};
    Passwords refusing{SecretStore::shared(), no};
    const std::string host = "reveal-" + secureRandomHex(4) + ".kalvorine-test";
    std::string password;
    PasswordEntry entry;
    std::vector<std::string> clipboard;
    // Stands in for the real clipboard and records each copied text, so an empty list proves that
    // nothing was copied.
    std::function<void(const std::string&)> copyTo = [this](const std::string& s) { clipboard.push_back(s); };
};

TEST_F(PasswordRevealTest, AcceptedCheckShowsAndTheSameButtonHidesWithoutAsking) {
    PasswordReveal reveal(accepting, copyTo);
    int changes = 0;
    reveal.observe([&] { ++changes; });
    reveal.toggle(entry);
    // The password arrives only after the check and the keyring have answered, so the test runs
    // the main loop until it is there.
    ASSERT_TRUE(test::waitUntil([&] { return reveal.shown(entry.id()).has_value(); }));
    EXPECT_SHOWN(reveal.shown(entry.id()), password);
    EXPECT_EQ(yes->reasons, std::vector<std::string>{"Passwort für " + host + " anzeigen"});

    reveal.toggle(entry);
    EXPECT_FALSE(reveal.shown(entry.id()));
    EXPECT_EQ(yes->reasons.size(), 1u);  // hiding asks nobody
    // One notification for showing and one for hiding: asking the owner does not count as a change
    // by itself.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(clipboard.empty());
}

TEST_F(PasswordRevealTest, RefusedCheckShowsAndCopiesNothing) {
    PasswordReveal reveal(refusing, copyTo);
    reveal.toggle(entry);
    reveal.copy(entry);
    // Nothing is expected to happen, so there is no event to wait for. The pause gives a wrong
    // result time to turn up.
    test::pump(std::chrono::milliseconds(200));
    EXPECT_FALSE(reveal.shown(entry.id()));
    EXPECT_TRUE(clipboard.empty());
    EXPECT_EQ(no->reasons, (std::vector<std::string>{"Passwort für " + host + " anzeigen",
                                                     "Passwort für " + host + " kopieren"}));
}

TEST_F(PasswordRevealTest, CopyAfterTheCheckLeavesTheShownPasswordsAlone) {
    PasswordReveal reveal(accepting, copyTo);
    reveal.copy(entry);
    ASSERT_TRUE(test::waitUntil([&] { return !clipboard.empty(); }));
    EXPECT_TRUE(clipboard == std::vector<std::string>{password}) << "copied text differs";
    EXPECT_FALSE(reveal.shown(entry.id()));
}

// The owner check succeeds but the keyring no longer has the item. The view needs something to
// show and gets "?", while copying must not put that placeholder on the clipboard.
TEST_F(PasswordRevealTest, AnItemRemovedElsewhereShowsAQuestionMarkAndCopiesNothing) {
    runSync(accepting.remove(entry));
    PasswordReveal reveal(accepting, copyTo);
    reveal.toggle(entry);
    ASSERT_TRUE(test::waitUntil([&] { return reveal.shown(entry.id()).has_value(); }));
    EXPECT_EQ(reveal.shown(entry.id()), "?");
    reveal.copy(entry);
    test::pump(std::chrono::milliseconds(300));
    EXPECT_TRUE(clipboard.empty());
}

TEST_F(PasswordRevealTest, ChecksStillOpenWhenTheSheetClosesChangeNothing) {
    auto held = std::make_shared<HeldOwnerAuth>();
    Passwords waiting(SecretStore::shared(), held);
    {
        // The inner block destroys the reveal object while two checks are still waiting. The auth
        // double and the Passwords object live outside it, so the answers can still be given
        // afterwards.
        PasswordReveal reveal(waiting, copyTo);
        reveal.toggle(entry);
        reveal.toggle(entry);  // pressed again before the first ended: a second check
        // Already 2 without running the main loop: toggle() reaches the owner check before it
        // returns.
        EXPECT_EQ(held->asked, 2);
        EXPECT_FALSE(reveal.shown(entry.id()));
    }
    held->answerAll(true);
    test::pump(std::chrono::milliseconds(200));  // the late answers find no sheet, and must not crash
    PasswordReveal reopened(waiting, copyTo);
    EXPECT_FALSE(reopened.shown(entry.id()));  // a new sheet starts with every password hidden
}

}  // namespace
