// Login capture with real forms in real web views; stored logins on the
// session's gnome-keyring.
#include "core/password_capture.h"

#include <gtest/gtest.h>

#include "base/random.h"
#include "core/passwords.h"
#include "platform/secret_store.h"
#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

namespace kv {
// GoogleTest finds this overload through the namespace of SavePrompt, so it has to stay in kv. It
// writes *** for the password, so a failed comparison that prints a prompt does not put the secret
// in the test log.
void PrintTo(const SavePrompt& p, std::ostream* os) { *os << "{" << p.host << ", " << p.username << ", ***}"; }
}  // namespace kv

namespace {

// Prompts compare without their passwords ever being printed.
#define EXPECT_PROMPT(actual, expected)                                                          \
    do {                                                                                         \
        const auto& a_ = (actual);                                                               \
        const auto& e_ = (expected);                                                             \
        EXPECT_TRUE(a_ == e_) << "prompt " << (a_ ? a_->host + " / " + a_->username : "none")   \
                              << (a_ && e_ && a_->password != e_->password ? " (other password)" : ""); \
    } while (0)

// Points the process-wide PasswordCapture at this test's browser and store. Tests drive it through
// a page's login form or by calling receive directly, then look at browser->savePrompt. The random
// user and secret keep runs apart, because the entries go to a real keyring that outlives the
// test.
class CaptureTest : public WebTest {
protected:
    // The base SetUp has to run first, because browser is read right after it. /angemeldet is the
    // address the form posts to, so a submitted login ends on a page that loads.
    void SetUp() override {
        WebTest::SetUp();
        capture.browser = browser.get();
        capture.passwords = &store;
        user = "nutzer-" + secureRandomHex(4) + "@example.test";
        secret = "Kv-" + secureRandomHex(6);
        server.serve("/login", form(""));
        server.handle("/angemeldet", [](const HttpRequest&) {
            HttpResponse r;
            r.body = "<!doctype html><title>Willkommen</title>";
            return r;
        });
    }
    // Removes the test's login from the keyring, also in tests that stored none. Both pointers are
    // cleared before the base tears down, because capture is shared and would otherwise keep
    // pointing at objects of a finished test.
    void TearDown() override {
        runSync(store.remove({"127.0.0.1", user, ""}));
        capture.browser = nullptr;
        capture.passwords = nullptr;
        WebTest::TearDown();
    }

    // A login form; extra goes before the password field.
    static std::string form(const std::string& extra) {
        // The inputs carry ids but no name attributes, so the browser leaves their values out of
        // the posted body. A captured login therefore has to come from the fields in the page, not
        // from the request.
        return "<!doctype html><form id='f' action='/angemeldet' method='post'>" + extra +
               "<input type='email' id='mail'><input type='password' id='pw'>"
               "<button id='go'>Anmelden</button></form><button id='frei'>Ohne Formular</button>";
    }
    // Uses EXPECT_TRUE because the fatal ASSERT macros only work in functions returning void. A
    // failed load is thus reported, but the tab is still returned.
    Browser::TabPtr open(const std::string& url, bool isPrivate = false) {
        auto tab = browser->newTab(std::nullopt, true, nullptr, isPrivate, nullptr);
        tab->ensureWebView(false);
        EXPECT_TRUE(loadAndWait(*tab, url));
        return tab;
    }
    // Runs a page script in the page's own world, as the site's scripts run.
    static void page(BrowserTab& tab, const std::string& js) { eval(tab.webView(), js + ";0"); }
    // Dumping the value as JSON gives a quoted and escaped string literal for the script. Setting
    // value from script fires no input or change event, so the capture cannot depend on those
    // here.
    static void fill(BrowserTab& tab, const std::string& id, const std::string& value) {
        page(tab, "document.getElementById('" + id + "').value = " + Json(value).dump());
    }
    // Reads secret at the time of the call, so a test that changes secret also changes what it
    // expects.
    std::optional<SavePrompt> expected(const std::string& u) const { return SavePrompt{"127.0.0.1", u, secret}; }
    // Returns true at once if a prompt is already set. A test that waits for a second one must
    // first reset savePrompt to nullopt.
    bool waitForPrompt() {
        return waitUntil([&] { return browser->savePrompt->has_value(); }, std::chrono::seconds(10));
    }

    PasswordCapture& capture = PasswordCapture::shared();
    Passwords store{SecretStore::shared(), nullptr};
    std::string user, secret;
};

TEST_F(CaptureTest, SubmittedFormOffersItsLogin) {
    auto tab = open(server.url("/login"));
    fill(*tab, "mail", user);
    fill(*tab, "pw", secret);
    // requestSubmit fires the submit event as a user's submit does; the older submit() would skip
    // it.
    page(*tab, "document.getElementById('f').requestSubmit()");
    ASSERT_TRUE(waitForPrompt());
    EXPECT_PROMPT(browser->savePrompt.get(), expected(user));
}

TEST_F(CaptureTest, ButtonClickTakesTheNearestUserFieldBeforeThePassword) {
    // The extra field puts two user candidates before the password: erst, already filled with
    // weit-weg, and then mail. Taking the first field instead of the nearest would give weit-weg
    // and fail the comparison.
    server.serve("/zwei", form("<input type='text' id='erst' value='weit-weg'>"));
    auto tab = open(server.url("/zwei"));
    fill(*tab, "mail", user);
    fill(*tab, "pw", secret);
    page(*tab, "document.getElementById('go').click()");
    ASSERT_TRUE(waitForPrompt());
    EXPECT_PROMPT(browser->savePrompt.get(), expected(user));
}

TEST_F(CaptureTest, PasswordWithoutUserFieldAndEmptyPasswords) {
    auto tab = open(server.url("/login"));
    // A click with an empty password field posts nothing, in the form or outside it.
    fill(*tab, "mail", user);
    page(*tab, "document.getElementById('frei').click()");
    page(*tab, "document.getElementById('go').click()");
    pump(std::chrono::milliseconds(500));
    EXPECT_FALSE(browser->savePrompt->has_value());

    // Loading the page again empties the mail field, so only the password is filled and the prompt
    // is expected with an empty username.
    ASSERT_TRUE(loadAndWait(*tab, server.url("/login")));
    fill(*tab, "pw", secret);
    page(*tab, "document.getElementById('f').requestSubmit()");
    ASSERT_TRUE(waitForPrompt());
    EXPECT_PROMPT(browser->savePrompt.get(), expected(""));
}

TEST_F(CaptureTest, StoredLoginWithTheSamePasswordIsNotOfferedAgain) {
    ASSERT_TRUE(runSync(store.save("127.0.0.1", user, secret, "")));
    auto tab = open(server.url("/login"));
    fill(*tab, "mail", user);
    fill(*tab, "pw", secret);
    page(*tab, "document.getElementById('f').requestSubmit()");
    ASSERT_TRUE(waitForLoad(tab->webView()));
    // That no prompt appears cannot be waited for, so the main loop runs for a fixed time before
    // the check.
    pump(std::chrono::milliseconds(500));
    EXPECT_FALSE(browser->savePrompt->has_value());

    // A changed password is offered.
    secret = "Kv-neu-" + secureRandomHex(4);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/login")));
    fill(*tab, "mail", user);
    fill(*tab, "pw", secret);
    page(*tab, "document.getElementById('f').requestSubmit()");
    ASSERT_TRUE(waitForPrompt());
    EXPECT_PROMPT(browser->savePrompt.get(), expected(user));
}

TEST_F(CaptureTest, RightAfterStartTheStoredLoginsAreReadBeforeACaptureIsJudged) {
    ASSERT_TRUE(runSync(store.save("127.0.0.1", user, secret, "")));
    Passwords fresh{SecretStore::shared(), nullptr};  // has not read its list yet
    capture.passwords = &fresh;
    auto tab = open(server.url("/login"));
    int prompts = 0;
    // Adds 1 for each change that leaves a prompt set and 0 for one that clears it. If the
    // unchanged password were judged before the stored logins were known, the count would reach 2
    // instead of 1.
    auto counting = browser->savePrompt.observe([&] { prompts += browser->savePrompt->has_value(); });
    auto* manager = webkit_web_view_get_user_content_manager(tab->webView());
    const std::string changed = "Kv-anders-" + secureRandomHex(4);
    auto message = [&](const std::string& pass) {
        return Json{{"host", "127.0.0.1"}, {"user", user}, {"pass", pass}}.dump();
    };
    capture.receive(manager, message(secret));   // stored as it is: no prompt
    capture.receive(manager, message(changed));  // a new password: a prompt
    ASSERT_TRUE(waitForPrompt());
    EXPECT_EQ(prompts, 1);
    EXPECT_PROMPT(browser->savePrompt.get(), (std::optional<SavePrompt>{SavePrompt{"127.0.0.1", user, changed}}));
    // The observer holds a reference to the local prompts, so it is disconnected before that
    // variable goes out of scope.
    counting.disconnect();
}

// Takes the same steps as the plain submit test, with only the private flag changed, so the
// missing prompt comes down to that flag.
TEST_F(CaptureTest, PrivateTabsNeverCapture) {
    auto tab = open(server.url("/login"), /*isPrivate=*/true);
    fill(*tab, "mail", user);
    fill(*tab, "pw", secret);
    page(*tab, "document.getElementById('f').requestSubmit()");
    ASSERT_TRUE(waitForLoad(tab->webView()));
    pump(std::chrono::milliseconds(500));
    EXPECT_FALSE(browser->savePrompt->has_value());
}

TEST_F(CaptureTest, PagesAndFramesCannotForgeAPrompt) {
    // A third-party frame with its own login form that submits itself.
    HttpServer other("127.0.0.2");
    other.serve("/rahmen", "<!doctype html><form id='f' action='/x' method='post'><input type='text' value='fremd'>"
                           "<input type='password' value='Kv-gefaelscht'></form>"
                           "<script>document.getElementById('f').requestSubmit()</script>");
    other.serve("/x", "ok");
    server.serve("/mitrahmen", form("<iframe src='" + other.url("/rahmen") + "'></iframe>"));
    auto tab = open(server.url("/mitrahmen"));
    // Waits until the frame's form has really been posted; otherwise the later check for no prompt
    // could pass simply because nothing had been submitted yet.
    ASSERT_TRUE(waitUntil([&] { return other.count("/x") > 0; }));

    // The page's own scripts do not see the handler and cannot post.
    EXPECT_EQ(eval(tab->webView(), "!!(window.webkit && window.webkit.messageHandlers &&"
                                   " window.webkit.messageHandlers.kalvorinePasswort)"),
              "false");
    // Reaching through an undefined messageHandlers throws, so the catch keeps the script itself
    // from failing.
    page(*tab, "try { window.webkit.messageHandlers.kalvorinePasswort.postMessage("
               "{host: location.hostname, user: 'fremd', pass: 'Kv-gefaelscht'}) } catch (e) {}");
    pump(std::chrono::milliseconds(500));
    EXPECT_FALSE(browser->savePrompt->has_value());

    // The handler itself takes a message only for the host the tab is on.
    auto* manager = webkit_web_view_get_user_content_manager(tab->webView());
    // Five messages that must be dropped: a foreign host, an empty password, a missing password,
    // an array instead of an object, and text that is not JSON.
    capture.receive(manager, R"({"host":"127.0.0.2","user":"fremd","pass":"Kv-gefaelscht"})");
    capture.receive(manager, R"({"host":"127.0.0.1","user":"x","pass":""})");
    capture.receive(manager, R"({"host":"127.0.0.1","user":"x"})");
    capture.receive(manager, R"(["127.0.0.1","x","y"])");
    capture.receive(manager, "kein json");
    pump(std::chrono::milliseconds(300));
    EXPECT_FALSE(browser->savePrompt->has_value());
    // A user that is not a string does not reject the message; it counts as no username, hence
    // expected(""). The secret can be spliced in unescaped because it is only Kv- and hex digits.
    capture.receive(manager, R"({"host":"127.0.0.1","user":5,"pass":")" + secret + R"("})");
    ASSERT_TRUE(waitForPrompt());
    EXPECT_PROMPT(browser->savePrompt.get(), expected(""));

    // And the real form of the top page still works.
    browser->savePrompt.set(std::nullopt);
    fill(*tab, "mail", user);
    fill(*tab, "pw", secret);
    page(*tab, "document.getElementById('f').requestSubmit()");
    ASSERT_TRUE(waitForPrompt());
    EXPECT_PROMPT(browser->savePrompt.get(), expected(user));
}

}  // namespace
