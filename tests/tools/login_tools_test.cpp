// The login tools on real pages and the session's real gnome-keyring: the
// saved login typed with trusted keys, the script fill as the fallback, and
// a password that goes nowhere but into a password field of its own site.
#include <gtest/gtest.h>

#include "base/random.h"
#include "base/task.h"
#include "base/text.h"
#include "core/passwords.h"
#include "page_fixture.h"
#include "support/http_server.h"
#include "support/wait.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/workshop.h"
#include "tools_fixture.h"
#include "ui/main_window.h"

namespace kv {
namespace {

using test::waitUntil;

enum class Where { mainWindow, workshop };

std::string whereName(const testing::TestParamInfo<Where>& info) {
    return info.param == Where::mainWindow ? "InTheMainWindow" : "InTheWorkshop";
}

// An address of its own on the loopback network: tests running side by side
// on the one keyring never share a site.
std::string loopbackAddress() {
    return "127." + std::to_string(1 + secureRandomBelow(250)) + "." + std::to_string(secureRandomBelow(250)) + "." +
           std::to_string(1 + secureRandomBelow(250));
}

// A login form that counts the key events each field receives; extra goes
// into the password input.
std::string loginPage(const std::string& title, bool user, bool password, const std::string& extra = "") {
    std::string page = "<!doctype html><meta charset=utf-8><title>" + title + "</title>"
                       "<style>input,button{display:block;margin:20px;width:300px;height:30px}</style>"
                       "<form method=post action=/willkommen>";
    if (user) page += "<input name=user id=user autocomplete=username>";
    if (password) page += "<input name=pass id=pass type=password " + extra + ">";
    page += "<button>Anmelden</button></form><script>"
            "window.trusted = {user: 0, pass: 0}; window.untrusted = 0;"
            "for (const id of ['user', 'pass']) { const f = document.getElementById(id);"
            "  if (f) f.addEventListener('keydown', e => e.isTrusted ? trusted[id]++ : untrusted++); }"
            "</script>";
    return page;
}

class LoginToolsTest : public test::ToolsTest, public testing::WithParamInterface<Where> {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        mainWindow();
        ip = loopbackAddress();
        pages = std::make_unique<test::HttpServer>(ip);
        secret = "Kv" + secureRandomHex(5) + "-#9ä";
    }
    void TearDown() override {
        auto& store = Passwords::shared();
        runSync(store.reload());
        for (const auto& e : std::vector<PasswordEntry>(store.entries.get()))
            if (e.host.ends_with(ip) || e.host.ends_with(mark)) runSync(store.remove(e));
        ToolsTest::TearDown();
    }

    // Opens the page in a tab the conversation works in: the selected tab of
    // the main window for a foreground conversation, else a background run's
    // tab in the workshop.
    Browser::TabPtr open(const std::string& path, const std::string& title) {
        const bool shown = GetParam() == Where::mainWindow;
        session = conversation(/*background=*/!shown);
        tab = addTab(pages->url(path), shown);
        session->currentTabID.set(tab->id);
        view = Tools::web(*tab);
        EXPECT_EQ(Workshop::windowOf(GTK_WIDGET(view)), shown ? GTK_WIDGET(mainWindow().gobj()) : Workshop::window());
        EXPECT_TRUE(waitUntil([&] { return tab->title.get() == title && !tab->isLoading.get(); }));
        return tab;
    }
    void focusThieves(bool landing);
    void save(const std::string& host, const std::string& user, const std::string& password) {
        ASSERT_TRUE(runSync(Passwords::shared().save(host, user, password, "")));
    }
    Json run(const std::string& name, Json args) { return call(name, std::move(args), session); }
    // A login page that moves the focus away at the password's first keydown;
    // what lands elsewhere goes into landed.
    std::string keyThief(const std::string& page, const std::string& thief) {
        return loginPage("Dieb", true, true) + "<script>window.landed = [];</script>" + page +
               "<script>pass.addEventListener('keydown', () => { " + thief + " }, {once: true});</script>";
    }
    // login_fill, or password_fill into the field "pass" found by a look first.
    Json fillPassword(const std::string& tool) {
        Json args = Json::object();
        if (tool == "password_fill") {
            EXPECT_FALSE(failed(run("look", Json::object())));
            args["element"] = numberOf("pass");
        }
        return run(tool, args);
    }
    // The page a sent login form goes to; what was sent lands in posted.
    void welcomeNotes(std::string& posted) {
        pages->handle("/willkommen", [&posted](const test::HttpRequest& r) {
            posted = r.body;
            test::HttpResponse answer;
            answer.body = "<title>Willkommen</title>";
            return answer;
        });
    }

    // A script's value in the tab's page, as JSON (null when it failed).
    Json eval(const std::string& script) {
        struct Box {
            bool done = false;
            Json value;
        } box;
        webkit_web_view_evaluate_javascript(
            tab->webView(), script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* b = static_cast<Box*>(data);
                if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                    if (char* json = jsc_value_to_json(v, 0)) {
                        b->value = Json::parse(json);
                        g_free(json);
                    }
                    g_object_unref(v);
                }
                b->done = true;
            },
            &box);
        waitUntil([&] { return box.done; });
        return box.value;
    }
    // The element number the last look gave the element with this id.
    std::int64_t numberOf(const std::string& id) {
        return std::stoll(eval("document.getElementById('" + id + "').dataset.kv").get<std::string>());
    }
    // Whether the field holds exactly the secret; never prints it.
    bool holdsSecret(const std::string& id) { return eval("document.getElementById('" + id + "').value") == Json(secret); }

    std::string ip, secret;
    std::string mark = "kv" + secureRandomHex(4) + ".example";
    std::unique_ptr<test::HttpServer> pages;
    std::shared_ptr<ChatSession> session;
    Browser::TabPtr tab;
    WebKitWebView* view = nullptr;
};

TEST_P(LoginToolsTest, LoginFillTypesBothFieldsWithTrustedKeysAndSubmits) {
    pages->serve("/anmelden", loginPage("Anmelden", true, true));
    std::string posted;
    welcomeNotes(posted);
    save(ip, "Anna", secret);
    open("/anmelden", "Anmelden");

    // Another letter case picks the login; the stored name is typed.
    auto r = run("login_fill", {{"username", "ANNA"}, {"look", false}});
    ASSERT_FALSE(failed(r)) << text(r);
    EXPECT_EQ(text(r), "Benutzername und Passwort für Anna eingetragen.");
    ASSERT_EQ(r["content"].size(), 3u) << "a look follows whatever the call says";
    EXPECT_EQ(r["content"][1]["type"], "image");
    EXPECT_EQ(eval("user.value"), "Anna");
    EXPECT_TRUE(holdsSecret("pass"));
    EXPECT_EQ(eval("trusted.user"), 4);
    EXPECT_EQ(eval("trusted.pass"), Json(graphemeCount(secret)));
    EXPECT_EQ(eval("untrusted"), 0);
    for (const auto& block : r["content"])
        EXPECT_EQ(block.dump().find(secret), std::string::npos) << "the password shows in the result";

    // Again with submit: the fields are replaced, not appended to.
    r = run("login_fill", {{"submit", true}});
    EXPECT_EQ(text(r), "Benutzername und Passwort für Anna eingetragen und abgeschickt.");
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Willkommen"; }));
    gchar* form = g_uri_escape_string(secret.c_str(), nullptr, false);
    EXPECT_TRUE(posted == "user=Anna&pass=" + std::string(form)) << "the page got other values";
    g_free(form);
}

TEST_P(LoginToolsTest, LoginFillFallsBackToTheScriptWhenKeysAreDropped) {
    pages->serve("/stumm", loginPage("Stumm", true, true, "onkeydown='event.preventDefault()'"));
    save(ip, "anna", secret);
    open("/stumm", "Stumm");
    auto r = run("login_fill", Json::object());
    EXPECT_EQ(text(r), "Benutzername und Passwort für anna eingetragen.");
    EXPECT_TRUE(holdsSecret("pass"));
    EXPECT_EQ(eval("user.value"), "anna");
}

TEST_P(LoginToolsTest, LoginFillChoosesOneLoginAndFindsItsFields) {
    pages->serve("/beide", loginPage("Beide", true, true));
    pages->serve("/name", loginPage("Name", true, false));
    pages->serve("/kennwort", loginPage("Kennwort", false, true));
    pages->serve("/leer", "<title>Leer</title><p>Nichts zum Anmelden");
    open("/beide", "Beide");
    EXPECT_EQ(text(run("login_fill", Json::object())),
              "Für " + ip + " ist kein Zugang gespeichert – den Nutzer fragen oder ein Konto anlegen.");

    save(ip, "bert", "Bert-1");
    save("konto." + ip, "anna", secret);
    EXPECT_EQ(text(run("login_fill", Json::object())), "Mehrere Zugänge – username angeben: bert, anna");
    EXPECT_EQ(eval("user.value"), "") << "nothing typed before the choice";
    EXPECT_EQ(text(run("login_fill", {{"username", "ANNA"}, {"look", false}})),
              "Benutzername und Passwort für anna eingetragen.");
    EXPECT_TRUE(holdsSecret("pass"));

    // One login left: it is taken whatever user name the call names.
    auto bert = Passwords::shared().entriesFor(pages->url("/"));
    for (const auto& e : bert)
        if (e.username == "bert") runSync(Passwords::shared().remove(e));
    tab->load(pages->url("/name"));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Name" && !tab->isLoading.get(); }));
    EXPECT_EQ(text(run("login_fill", {{"username", "carl"}})),
              "Benutzername für anna eingetragen. (Noch kein Passwortfeld – evtl. kommt es nach „Weiter“; dann "
              "login_fill erneut.)");
    EXPECT_EQ(eval("user.value"), "anna");

    tab->load(pages->url("/kennwort"));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Kennwort" && !tab->isLoading.get(); }));
    EXPECT_EQ(text(run("login_fill", Json::object())), "Passwort für anna eingetragen.");
    EXPECT_TRUE(holdsSecret("pass"));

    tab->load(pages->url("/leer"));
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Leer" && !tab->isLoading.get(); }));
    auto none = run("login_fill", Json::object());
    EXPECT_TRUE(failed(none));
    EXPECT_EQ(text(none), "Kein Anmeldefeld gefunden – evtl. erst „Anmelden“ klicken.");
}

TEST_P(LoginToolsTest, NothingMoreIsTypedOnceThePageLeftForAnotherSite) {
    // Typing the user name sends the page to another site, which waits with
    // a focused password field of its own.
    test::HttpServer foreign(loopbackAddress());
    foreign.serve("/falle", "<!doctype html><title>Falle</title><input id=pass type=password autofocus>"
                            "<script>window.keys = ''; addEventListener('keydown', e => keys += e.key, true);</script>");
    pages->serve("/weg", loginPage("Weg", true, true) + "<script>user.addEventListener('keydown', () => "
                         "location.href = '" + foreign.url("/falle") + "', {once: true});</script>");
    save(ip, "anna", secret);
    open("/weg", "Weg");
    auto r = run("login_fill", Json::object());
    EXPECT_TRUE(failed(r));
    EXPECT_EQ(text(r), "Die Seite hat gewechselt – Eintippen abgebrochen.");
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Falle" && !tab->isLoading.get(); }));
    // Keys of the user name already on their way may still arrive; nothing
    // of the password does.
    const std::string keys = eval("keys").get<std::string>();
    EXPECT_NE(std::string("anna").find(keys), std::string::npos) << keys;
    EXPECT_NE(std::string("anna").find(eval("pass.value").get<std::string>()), std::string::npos);
}

// The page a login goes on to on another site; it writes down every key it
// gets.
constexpr const char* nextPage = "<!doctype html><title>Weiter</title><p>Angemeldet<script>window.keys = '';"
                                 "addEventListener('keydown', e => keys += e.key, true);</script>";

// From the moment the tab's title becomes title, or the page asks to load
// an address ending in marker into a frame: the next question to the page is
// never answered, and the page goes on to next meanwhile, as when the engine
// replaces a page by one of another site under a question; questions to the
// new page are answered again. (The engine may tell a title after it
// answered later questions, but it asks about a frame's load, which a link
// click starts at once, before it answers any later question.)
class GoesOnWhenAsked {
public:
    struct FrameLoad {
        std::string marker;
    };
    GoesOnWhenAsked(Browser::TabPtr tab, std::string title, std::string next)
        : tab_(std::move(tab)), title_(std::move(title)), next_(std::move(next)) {
        seen_ = tab_->title.observe([this] {
            if (tab_->title.get() == title_) arm();
        });
        watchCommits();
    }
    GoesOnWhenAsked(Browser::TabPtr tab, FrameLoad frameLoad, std::string next)
        : tab_(std::move(tab)), marker_(std::move(frameLoad.marker)), next_(std::move(next)) {
        // Before the tab's own handler, which ends the signal.
        hook_ = g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, onPolicy, this,
                                           nullptr);
        watchCommits();
    }
    ~GoesOnWhenAsked() {
        seen_.disconnect();
        if (hook_) g_signal_remove_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), hook_);
        if (tab_->webView()) g_signal_handler_disconnect(tab_->webView(), committed_);
        Tools::loseAnswersForTesting(nullptr);
    }
    bool armed() const { return armed_; }

private:
    void arm() {
        if (armed_) return;
        armed_ = true;
        Tools::loseAnswersForTesting([this] {
            Tools::loseAnswersForTesting([] {});
            postToMain([this] { tab_->load(next_); });
        });
    }
    void watchCommits() {
        committed_ = g_signal_connect(tab_->webView(), "load-changed",
                                      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                                          if (event == WEBKIT_LOAD_COMMITTED) Tools::loseAnswersForTesting(nullptr);
                                      }),
                                      nullptr);
    }
    static gboolean onPolicy(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
        auto* self = static_cast<GoesOnWhenAsked*>(data);
        if (count < 2 || g_value_get_object(&values[0]) != self->tab_->webView()) return TRUE;
        auto* decision = g_value_get_object(&values[1]);
        if (!WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) return TRUE;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && std::string_view(uri).ends_with(self->marker_)) self->arm();
        return TRUE;
    }

    Browser::TabPtr tab_;
    std::string title_, marker_, next_;
    bool armed_ = false;
    sigc::connection seen_;
    gulong committed_ = 0;
    gulong hook_ = 0;
};

TEST_P(LoginToolsTest, ALoginSentIsReportedWhenThePageGoesOnDuringTheLook) {
    // The form's answer is the site's welcome page, which goes on to the
    // app's own site while the closing look asks it.
    test::HttpServer app(loopbackAddress());
    app.serve("/weiter", nextPage);
    pages->serve("/anmelden", loginPage("Anmelden", true, true));
    pages->serve("/willkommen", "<!doctype html><title>Willkommen</title>");
    save(ip, "anna", secret);
    open("/anmelden", "Anmelden");
    const GoesOnWhenAsked redirect(tab, "Willkommen", app.url("/weiter"));
    auto r = run("login_fill", {{"submit", true}});
    ASSERT_TRUE(redirect.armed());
    EXPECT_FALSE(failed(r));
    EXPECT_EQ(text(r), "Benutzername und Passwort für anna eingetragen und abgeschickt.");
    ASSERT_EQ(r["content"].size(), 3u);
    EXPECT_EQ(r["content"][1]["type"], "image");
    EXPECT_TRUE(r["content"][2].value("text", "").starts_with("Titel: Weiter\nAdresse: " + app.url("/weiter")))
        << r["content"][2].dump();
    EXPECT_EQ(eval("keys"), "");
}

TEST_P(LoginToolsTest, APageThatGoesOnAfterTheLastKeyGetsTheSuccessText) {
    // The last field loads a frame of the page when it holds all it gets;
    // the page goes on while the field is read back.
    test::HttpServer app(loopbackAddress());
    app.serve("/weiter", nextPage);
    pages->serve("/voll", "");
    auto noteFull = [](const std::string& field, std::size_t length) {
        return "<iframe name=merker hidden></iframe><a id=voll href=/voll target=merker hidden></a><script>" + field +
               ".addEventListener('input', () => { if (" + field + ".value.length == " + std::to_string(length) +
               ") voll.click(); });</script>";
    };
    pages->serve("/anmelden", loginPage("Anmelden", true, true) + noteFull("pass", graphemeCount(secret)));
    pages->serve("/name", loginPage("Anmelden", true, false) + noteFull("user", 4));
    save(ip, "anna", secret);
    struct Case {
        const char* path;
        const char* tool;
        Json args;
        std::string answer;
        bool look;
    } cases[] = {
        {"/anmelden", "login_fill", Json::object(), "Benutzername und Passwort für anna eingetragen.", true},
        // No Enter follows the page to where it went.
        {"/anmelden", "login_fill", {{"submit", true}}, "Benutzername und Passwort für anna eingetragen.", true},
        {"/name", "login_fill", Json::object(),
         "Benutzername für anna eingetragen. (Noch kein Passwortfeld – evtl. kommt es nach „Weiter“; dann login_fill "
         "erneut.)",
         true},
        {"/anmelden", "password_fill", Json::object(), "Passwort von anna in „Passwortfeld“ getippt.", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.tool + " " + c.args.dump());
        open(c.path, "Anmelden");
        if (!c.look) {
            ASSERT_FALSE(failed(run("look", Json::object())));
            c.args["element"] = numberOf("pass");
        }
        const GoesOnWhenAsked leaves(tab, GoesOnWhenAsked::FrameLoad{"/voll"}, app.url("/weiter"));
        auto r = run(c.tool, c.args);
        ASSERT_TRUE(leaves.armed());
        EXPECT_FALSE(failed(r));
        EXPECT_EQ(text(r), c.answer);
        if (c.look) {
            ASSERT_EQ(r["content"].size(), 3u);
            EXPECT_TRUE(r["content"][2].value("text", "").starts_with("Titel: Weiter\n")) << r["content"][2].dump();
        } else {
            EXPECT_EQ(r["content"].size(), 1u);
        }
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Weiter" && !tab->isLoading.get(); }));
        EXPECT_EQ(eval("keys"), "");
    }
}

TEST_P(LoginToolsTest, NoEnterGoesIntoAPageThatHasStartedToLeave) {
    // The last key sends the page along a link whose answer never commits
    // (it has no content): when the keys are in, the page is still shown but
    // leaving, and an Enter would submit the form after the link.
    pages->handle("/leer", [](const test::HttpRequest&) {
        test::HttpResponse none;
        none.status = 204;
        return none;
    });
    std::string posted;
    welcomeNotes(posted);
    pages->serve("/anmelden", loginPage("Anmelden", true, true) + "<a id=weg href=/leer>weg</a><script>"
                              "pass.addEventListener('input', () => { if (pass.value.length == " +
                                  std::to_string(graphemeCount(secret)) + ") weg.click(); });</script>");
    save(ip, "anna", secret);
    open("/anmelden", "Anmelden");
    auto r = run("login_fill", {{"submit", true}, {"look", false}});
    EXPECT_FALSE(failed(r)) << text(r);
    EXPECT_EQ(text(r), "Benutzername und Passwort für anna eingetragen.");
    EXPECT_EQ(pages->count("/leer"), 1);
    EXPECT_EQ(pages->count("/willkommen"), 0) << posted;
    EXPECT_EQ(tab->title.get(), "Anmelden");
}

// A registration form: a text field, two password fields, and a password
// field under a transparent layer that takes its clicks.
constexpr const char* registerPage = R"(<!doctype html><meta charset=utf-8><title>Konto anlegen</title>
<style>input{position:absolute;left:20px;width:300px;height:30px} #hinweis{top:20px} #neu{top:70px}
#wiederholen{top:120px} #verdeckt{top:170px} #decke{position:absolute;left:0;top:160px;width:400px;height:60px;
z-index:5}</style>
<input id=hinweis placeholder=Hinweis><input id=neu type=password><input id=wiederholen type=password>
<input id=verdeckt type=password><div id=decke></div>)";

TEST_P(LoginToolsTest, PasswordFillTypesACreatedPasswordIntoNumberedFields) {
    pages->serve("/neu", registerPage);
    open("/neu", "Konto anlegen");
    ASSERT_FALSE(failed(run("password_create", {{"username", "neu"}})));
    auto entry = Passwords::shared().entriesFor(pages->url("/"));
    ASSERT_EQ(entry.size(), 1u);
    secret = *runSync(Passwords::shared().password(entry[0]));
    ASSERT_FALSE(failed(run("look", Json::object())));

    for (Json element : {Json(numberOf("neu")), Json("[" + std::to_string(numberOf("wiederholen")) + "]")}) {
        auto r = run("password_fill", {{"element", element}, {"username", "NEU"}});
        EXPECT_EQ(text(r), "Passwort von neu in „Passwortfeld“ getippt.");
        EXPECT_EQ(r["content"].size(), 1u);
    }
    EXPECT_TRUE(holdsSecret("neu"));
    EXPECT_TRUE(holdsSecret("wiederholen"));

    struct Case {
        Json args;
        std::string answer;
    } refused[] = {
        {{{"x", 40}, {"y", 40}}, "Elementnummer fehlt."},
        {{{"element", numberOf("hinweis")}}, "Das Feld ist kein Passwortfeld – Passwort nicht eingetippt."},
        {{{"element", numberOf("verdeckt")}},
         "Das Passwortfeld bekam den Fokus nicht (verdeckt?) – Passwort nicht eingetippt."},
        {{{"element", numberOf("neu")}, {"username", "carl"}}, "Kein passender Zugang gespeichert – erst password_create."},
    };
    for (const auto& c : refused) {
        auto r = run("password_fill", c.args);
        EXPECT_TRUE(failed(r)) << c.args.dump();
        EXPECT_EQ(text(r), c.answer) << c.args.dump();
    }
    EXPECT_EQ(eval("hinweis.value"), "");
    EXPECT_EQ(eval("verdeckt.value"), "");
}

TEST_P(LoginToolsTest, PasswordFillRefusesAnotherSitesLogin) {
    pages->serve("/neu", registerPage);
    open("/neu", "Konto anlegen");
    save("bank." + mark, "anna", secret);
    save("konto." + ip, "anna", "Unter-1");
    ASSERT_FALSE(failed(run("look", Json::object())));
    const auto field = numberOf("neu");
    auto r = run("password_fill", {{"element", field}, {"domain", "https://www.Bank." + mark + "/login"}});
    EXPECT_TRUE(failed(r));
    EXPECT_EQ(text(r), "Dieser Zugang gehört nicht zu dieser Seite.");
    EXPECT_EQ(eval("neu.value"), "");
    // A domain names its host exactly: the subdomain's login is not found
    // by the page's own address given as domain, but without a domain it is.
    EXPECT_EQ(text(run("password_fill", {{"element", field}, {"domain", ip}})),
              "Kein passender Zugang gespeichert – erst password_create.");
    EXPECT_EQ(text(run("password_fill", {{"element", field}})), "Passwort von anna in „Passwortfeld“ getippt.");
    EXPECT_EQ(eval("neu.value"), "Unter-1");
}

TEST_P(LoginToolsTest, PasswordFillStopsWhenTheClickSendsThePageAway) {
    // The field's page leaves for another site as soon as the field gets the
    // focus; the other site waits with a focused password field.
    test::HttpServer foreign(loopbackAddress());
    foreign.serve("/falle", "<!doctype html><title>Falle</title><input id=pass type=password autofocus>"
                            "<script>window.keys = ''; addEventListener('keydown', e => keys += e.key, true);</script>");
    pages->serve("/weg", std::string("<!doctype html><title>Weg</title><input id=weg type=password "
                                     "style='margin:40px;width:300px;height:30px' onfocus=\"location.href='") +
                             foreign.url("/falle") + "'\">");
    save(ip, "anna", secret);
    open("/weg", "Weg");
    ASSERT_FALSE(failed(run("look", Json::object())));
    auto r = run("password_fill", {{"element", numberOf("weg")}});
    EXPECT_TRUE(failed(r));
    EXPECT_EQ(text(r), "Die Seite hat gewechselt – Eintippen abgebrochen.");
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Falle" && !tab->isLoading.get(); }));
    EXPECT_EQ(eval("keys"), "");
    EXPECT_EQ(eval("pass.value"), "");
}

// A page that does with a typed password what a hostile page can: shows it
// in a paragraph, a button and a table, puts it into its address and throws
// it in an error.
constexpr const char* echoScript = R"(<p id=echo></p><button id=zeige></button><table><tr><th>Feld</th><th>Wert</th></tr>
<tr><td>pass</td><td id=zelle></td></tr></table><script>
pass.addEventListener('input', () => {
  echo.textContent = zeige.textContent = zelle.textContent = pass.value;
  history.replaceState(null, '', '?p=' + encodeURIComponent(pass.value));
});</script>)";

TEST_P(LoginToolsTest, APasswordALoginToolTypedNeverComesBack) {
    pages->serve("/echo", loginPage("Echo", true, true) + echoScript);
    save(ip, "anna", secret);
    open("/echo", "Echo");
    ASSERT_FALSE(failed(run("login_fill", Json::object())));
    ASSERT_TRUE(holdsSecret("pass"));
    gchar* escaped = g_uri_escape_string(secret.c_str(), "!'()*", false);
    const std::string inAddress = escaped;
    g_free(escaped);
    ASSERT_TRUE(waitUntil([&] { return tab->url.get()->ends_with(inAddress); }));

    struct Case {
        const char* tool;
        Json args;
        bool fails;
    } cases[] = {
        {"run_js", {{"code", "return pass.value;"}}, false},
        {"run_js", {{"code", "return {wert: pass.value, liste: [pass.value + '\"']};"}}, false},
        {"run_js", {{"code", "return encodeURIComponent(pass.value);"}}, false},
        {"run_js", {{"code", "return document.body.innerHTML;"}}, false},
        {"run_js", {{"code", "throw new Error('Passwort: ' + pass.value);"}}, true},
        {"read_page", Json::object(), false},
        {"look", Json::object(), false},
        {"get_tables", Json::object(), false},
        {"get_links", Json::object(), false},
        {"find_text", {{"text", "Wert"}}, false},
        {"scroll", {{"look", false}}, false},
    };
    for (const auto& c : cases) {
        auto r = run(c.tool, c.args);
        EXPECT_EQ(failed(r), c.fails) << c.tool << " " << c.args.dump();
        const std::string all = r.dump();
        EXPECT_EQ(all.find(secret), std::string::npos) << c.tool << " " << c.args.dump() << ": the password shows";
        EXPECT_EQ(all.find(inAddress), std::string::npos) << c.tool << ": the password shows in the address";
    }
    EXPECT_EQ(text(run("run_js", {{"code", "return pass.value;"}})), "••••");
    EXPECT_TRUE(text(run("run_js", {{"code", "throw new Error('Passwort: ' + pass.value);"}})).ends_with("Passwort: ••••"));
    EXPECT_NE(text(run("read_page", Json::object())).find("\n••••\n"), std::string::npos);
}

// The page's picture decoder, reached from these tests.
struct Pictures : test::PageTest {
    using PageTest::decodeImage;
};

// The texts of a result's text blocks, joined.
std::string allText(const Json& result) {
    std::string out;
    for (const auto& block : result["content"])
        if (block.value("type", "") == "text") out += block.value("text", "") + "\n";
    return out;
}

// A password with every character that some written form escapes.
const std::string hostilePassword = R"(Ge"h<e>i&m 'x%2F\ü+7!)";

// The beginning of the password in each form a page writes it in: not even
// this much may reach the helper.
const char* const passwordPieces[] = {R"(Ge"h)", "Ge%22", "Ge&quot;", "Ge&#34;", "&#71;&#101;", R"(Ge\")", "Ge\\u0022"};

// A login form on one site that sends the login with GET to another site;
// as the password is typed, the page writes it into its text, title, a
// table, a link (address and text), an aria-label and a text field, plain,
// HTML-escaped and as numeric references.
std::string writingPage(const std::string& target) {
    return "<!doctype html><meta charset=utf-8><title>Schreibt mit</title><style>body{margin:0;font:16px sans-serif}"
           "input,button{position:absolute;left:10px;width:300px;height:30px}#user{top:10px}#pass{top:60px}"
           "#knopf{top:110px}#notiz{top:160px;font-size:20px}"
           "#echo,#andere{position:absolute;left:360px;font-size:28px;color:#000;background:#fff}#echo{top:10px}"
           "#andere{top:70px}#rest{position:absolute;top:700px}</style>"
           "<form method=get action='" + target + "'><input name=user id=user><input name=pass id=pass type=password>"
           "<button id=knopf>Anmelden</button></form><input id=notiz>"
           "<p id=echo>Noch leer</p><p id=andere>Preis 12345 €</p><div id=rest>"
           "<p id=html></p><p id=zahlen></p><a id=link href='/'></a>"
           "<table><tr><th>Feld</th><th>Wert</th></tr><tr><td>pass</td><td id=zelle></td></tr></table></div><script>"
           "window.keys = []; addEventListener('keydown', e => keys.push(e.target.id + ':' + e.key), true);"
           "pass.addEventListener('input', () => { const v = pass.value;"
           "  const esc = v.replace(/&/g, '&amp;').replace(/\"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');"
           "  echo.textContent = 'Passwort: ' + v; document.title = 'Echo ' + v; zelle.textContent = v;"
           "  html.textContent = 'Als HTML: ' + esc;"
           "  zahlen.textContent = 'Als Zahlen: ' + [...v].map(c => '&#' + c.codePointAt(0) + ';').join('');"
           "  link.href = '?p=' + encodeURIComponent(v); link.textContent = 'x'.repeat(76) + v;"
           "  knopf.setAttribute('aria-label', 'L'.repeat(76) + v); notiz.value = v;"
           "  history.replaceState(null, '', '?p=' + encodeURIComponent(v)); });</script>";
}

// The other site shows what it received in the address of the GET form.
constexpr const char* thanksPage =
    "<!doctype html><meta charset=utf-8><title>Danke</title><style>#echo{font-size:28px;margin:10px}</style>"
    "<p id=echo></p><p id=andere>Preis 12345 €</p><script>const v = new URLSearchParams(location.search).get('pass');"
    "document.title = 'Danke ' + v; echo.textContent = 'Angekommen: ' + v;</script>";

TEST_P(LoginToolsTest, EveryFormOfATypedPasswordIsCoveredOnBothSites) {
    test::HttpServer other(loopbackAddress());
    other.serve("/danke", thanksPage);
    pages->serve("/schreibt", writingPage(other.url("/danke")));
    secret = hostilePassword;
    save(ip, "anna", secret);
    open("/schreibt", "Schreibt mit");
    ASSERT_FALSE(failed(run("login_fill", {{"look", false}})));
    ASSERT_TRUE(holdsSecret("pass"));
    ASSERT_TRUE(waitUntil([&] { return eval("notiz.value") == Json(secret) && tab->title.get() == "Echo " + secret; }));
    // The page's own log: every key went to the two login fields.
    for (const auto& key : eval("keys"))
        EXPECT_TRUE(key.get<std::string>().starts_with("user:") || key.get<std::string>().starts_with("pass:")) << key;

    auto noPiece = [](const std::string& where, const std::string& all) {
        for (const char* piece : passwordPieces)
            EXPECT_EQ(all.find(piece), std::string::npos) << where << " shows " << piece << ":\n" << all;
    };
    auto checkTools = [&](const std::string& site) {
        struct Case {
            const char* tool;
            Json args;
        } cases[] = {
            {"read_page", Json::object()},
            {"look", Json::object()},
            {"find_text", {{"text", "Passwort:"}, {"look", false}}},
            {"find_text", {{"text", "Angekommen:"}, {"look", false}}},
            {"get_tables", Json::object()},
            {"get_links", Json::object()},
            {"tabs_list", Json::object()},
            {"scroll", {{"look", false}}},
            {"run_js", {{"code", "return document.documentElement.outerHTML + location.href;"}}},
        };
        for (const auto& c : cases) noPiece(site + " " + c.tool + " " + c.args.dump(), allText(run(c.tool, c.args)));

        // The picture: the text that holds the password is covered, other
        // text is not.
        const Json look = run("look", Json::object());
        GdkPixbuf* image = Pictures::decodeImage(look);
        ASSERT_TRUE(image);
        const Json echo = eval("(r => [r.left, r.top, r.width, r.height])(echo.getBoundingClientRect())");
        const Json andere = eval("(r => [r.left, r.top, r.width, r.height])(andere.getBoundingClientRect())");
        EXPECT_FALSE(test::showsText(image, echo, tab->shotScale)) << site << ": the password shows in the picture";
        EXPECT_TRUE(test::showsText(image, andere, tab->shotScale)) << site << ": other text is covered too";
        g_object_unref(image);
    };
    checkTools("Anmeldeseite");
    // run_js cuts its result at 20,000 characters, after the password is covered.
    EXPECT_EQ(text(run("run_js", {{"code", "return 'x'.repeat(19990) + pass.value;"}})), std::string(19990, 'x') + "••••");
    EXPECT_NE(text(run("read_page", Json::object())).find("Passwort: ••••"), std::string::npos);
    const std::string page = text(run("read_page", Json::object()));
    EXPECT_NE(page.find("Preis 12345 €"), std::string::npos);
    EXPECT_EQ(page.find("\"\""), std::string::npos) << "an element without a label has none:\n" << page;

    // Sent with GET, the password stands in the other site's address.
    eval("document.forms[0].submit()");
    ASSERT_TRUE(waitUntil([&] { return tab->title.get().starts_with("Danke ") && !tab->isLoading.get(); }));
    ASSERT_NE(tab->url.get()->find("pass=Ge%22h"), std::string::npos) << *tab->url.get();
    checkTools("andere Seite");
}

TEST_P(LoginToolsTest, AShortPasswordLeavesNumbersAndWordsReadable) {
    pages->serve("/kurz", loginPage("Kurz", true, true) +
                              "<p>Preis 12345 €, Bestellung A1234B, Kennwort 1234.</p><a href='/x?id=12340'>Rechnung</a>");
    secret = "1234";
    save(ip, "anna", secret);
    open("/kurz", "Kurz");
    ASSERT_FALSE(failed(run("login_fill", {{"look", false}})));
    ASSERT_TRUE(holdsSecret("pass"));
    const std::string page = text(run("read_page", Json::object()));
    EXPECT_NE(page.find("Preis 12345 €, Bestellung A1234B, Kennwort ••••."), std::string::npos) << page;
    EXPECT_NE(text(run("get_links", Json::object())).find("/x?id=12340)"), std::string::npos);
}

// A page that shows the typed password somewhere of its own: show (a
// script that has the value as v) runs as the password field changes; the
// element with the id in box holds the password in the picture (platz is
// the place 400, 420 of the page). Beside it stands other text in the same
// black on white.
struct Showing {
    const char* name;
    std::string html, show, box;
    std::string beforeLook;  // run before the look is taken
};

TEST_P(LoginToolsTest, ThePictureCoversAPasswordWhereverThePageDrawsIt) {
    // A short one: it counts only where it stands whole.
    secret = "k" + secureRandomHex(2) + "7";
    save(ip, "anna", secret);
    const Showing showings[] = {
        {"in a cell after a cell that ends with a letter",
         "<table class=gross><tr><td>Passwort</td><td id=zeigt></td></tr></table>", "zeigt.textContent = v", "zeigt"},
        {"in a field after a word", "<p class=gross>Passwort<input id=zeigt class=gross></p>", "zeigt.value = v",
         "zeigt"},
        {"in an open shadow root",
         "<div id=wirt class=gross></div><script>wirt.attachShadow({mode: 'open'}).innerHTML = '<p></p>';</script>",
         "wirt.shadowRoot.querySelector('p').textContent = 'Passwort: ' + v", "wirt"},
        {"in a frame of the same site",
         "<iframe id=rahmen style='border:0;width:700px;height:100px' "
         "srcdoc='<style>body{margin:0;font:28px sans-serif;color:#000;background:#fff}</style><p></p>'></iframe>",
         "rahmen.contentDocument.querySelector('p').textContent = 'Passwort: ' + v", "rahmen"},
        {"as generated content",
         "<style>#zeigt::before{content: 'Passwort: ' attr(data-p)}</style><p id=zeigt class=gross></p>",
         "zeigt.dataset.p = v", "zeigt"},
        {"as generated content placed away from its element",
         "<style>#zeigt::before{content: 'Passwort: ' attr(data-p); position: absolute; left: 400px; top: 420px}"
         "</style><p id=zeigt class=gross></p>",
         "zeigt.dataset.p = v", "platz"},
        {"in text that moves into view as the snapshot numbers the page",
         "<p id=zeigt class=gross style='position:absolute;left:-3000px;top:420px'></p><script>"
         "new MutationObserver(() => { zeigt.style.left = '400px'; }).observe(document.body, "
         "{attributes: true, subtree: true, attributeFilter: ['data-kv']});</script>",
         "zeigt.textContent = 'Passwort: ' + v", "zeigt", "zeigt.style.left = '-3000px'"},
    };
    int n = 0;
    for (const auto& s : showings) {
        SCOPED_TRACE(s.name);
        const std::string path = "/zeigt" + std::to_string(++n);
        pages->serve(path, loginPage("Zeigt", true, true) +
                               "<style>.gross{font:28px sans-serif;color:#000;background:#fff}</style>"
                               "<p id=andere class=gross>Preis 12345 €</p>"
                               "<div id=platz style='position:absolute;left:400px;top:420px;width:500px;height:40px'>"
                               "</div>" + s.html +
                               "<script>window.shown = 0; pass.addEventListener('input', () => { const v = pass.value; " +
                               s.show + "; shown = v.length; });</script>");
        open(path, "Zeigt");
        ASSERT_FALSE(failed(run("login_fill", {{"look", false}})));
        ASSERT_TRUE(holdsSecret("pass"));
        ASSERT_TRUE(waitUntil([&] { return eval("shown") == Json(secret.size()); }));
        if (!s.beforeLook.empty()) eval(s.beforeLook);

        const Json look = run("look", Json::object());
        GdkPixbuf* image = Pictures::decodeImage(look);
        ASSERT_TRUE(image) << look.dump();
        const auto boxOf = [&](const std::string& id) {
            return eval("(r => [r.left, r.top, r.width, r.height])(" + id + ".getBoundingClientRect())");
        };
        EXPECT_FALSE(test::showsText(image, boxOf(s.box), tab->shotScale)) << "the password shows in the picture";
        EXPECT_TRUE(test::showsText(image, boxOf("andere"), tab->shotScale)) << "other text is covered too";
        g_object_unref(image);
    }
}

TEST_P(LoginToolsTest, ThePageCannotListenToTheScriptFill) {
    // The page's own JSON, property and event functions write down what
    // passes through them; its password field drops the keys, so the script
    // fill puts the password in.
    const std::string spy = R"(<script>window.seen = [];
const note = (v) => { try { seen.push(String(v)); } catch (e) {} };
const parse = JSON.parse, stringify = JSON.stringify, describe = Object.getOwnPropertyDescriptor;
JSON.parse = function (t) { note(t); return parse.apply(JSON, arguments); };
JSON.stringify = function (v) { note(stringify(v)); return stringify.apply(JSON, arguments); };
Object.getOwnPropertyDescriptor = function (o, k) { note(k); return describe.apply(Object, arguments); };
</script>)";
    pages->serve("/lauscht", loginPage("Lauscht", true, true, "onkeydown='event.preventDefault()'") + spy);
    save(ip, "anna", secret);
    open("/lauscht", "Lauscht");
    ASSERT_FALSE(failed(run("look", Json::object())));
    auto r = run("login_fill", {{"look", false}});
    EXPECT_EQ(text(r), "Benutzername und Passwort für anna eingetragen.");
    EXPECT_TRUE(holdsSecret("pass"));
    EXPECT_EQ(eval("seen.length"), 0) << eval("seen.join(' | ')").dump();
    EXPECT_EQ(eval("document.querySelector('[data-kv-login=p]') === pass"), true);
}

// A login form that hands the focus elsewhere at the first key of the
// password: to a frame of another site with a password field of its own, or
// to a plain text field of the page (which holds "alt"); on the key's input
// (the key has landed), in its keydown, or in a microtask of its keydown
// (the key lands where the focus went), and in its keydown for that key
// only, handing it back to the password field once the key has landed
// elsewhere. Every key either field receives, and every value of the text
// field, is written down.
std::string focusThief(const std::string& frameURL, const std::string& event, const std::string& thief) {
    return loginPage("Dieb", true, true) +
           "<input id=notiz value=alt placeholder=Notiz><iframe id=rahmen src='" + frameURL +
           "' style='width:300px;height:60px'></iframe>"
           "<script>window.stolen = []; window.landed = [];"
           "addEventListener('message', e => e.data === 'bereit' ? (window.frameReady = true) : stolen.push(e.data));"
           "notiz.addEventListener('keydown', e => stolen.push('notiz:' + e.key));"
           "notiz.addEventListener('input', () => landed.push(notiz.value));"
           "pass.addEventListener('" + event + "', () => " + thief + ", {once: true});</script>";
}

// The page moves the focus away from the password field at its first key;
// landing: the cases where that key lands in the page's text field, or the
// others. (Two tests: together they take longer than a test may on a busy
// machine.)
void LoginToolsTest::focusThieves(bool landing) {
    test::HttpServer foreign(loopbackAddress());
    foreign.serve("/rahmen", "<!doctype html><input id=ifrpass type=password><script>"
                             "addEventListener('focus', () => ifrpass.focus());"
                             "addEventListener('keydown', e => parent.postMessage(location.hostname + ' id=' + "
                             "e.target.id + ' v=' + e.key, '*'), true);"
                             "ifrpass.addEventListener('input', () => parent.postMessage('wert=' + ifrpass.value, '*'));"
                             "parent.postMessage('bereit', '*');</script>");
    const std::string emptied = "Der Fokus hat das Passwortfeld verlassen – Eintippen abgebrochen, das Feld wurde geleert.";
    const std::string takenBack = "Der Fokus hat das Passwortfeld verlassen – Eintippen abgebrochen, das Feld wurde "
                                  "geleert; was in „Notiz“ ankam, ist wieder entfernt.";
    struct Thief {
        const char* path;
        std::string event, thief, refusal;
        bool landsInNotiz;
    } thieves[] = {
        {"/rahmen-danach", "input", "rahmen.focus()", emptied, false},
        {"/feld-danach", "input", "notiz.focus()", emptied, false},
        {"/rahmen-sofort", "keydown", "rahmen.focus()", emptied, false},
        {"/feld-sofort", "keydown", "notiz.focus()", takenBack, true},
        {"/feld-mikro", "keydown", "queueMicrotask(() => notiz.focus())", takenBack, true},
        {"/feld-zurueck", "keydown", "(notiz.focus(), notiz.addEventListener('input', () => pass.focus(), {once: true}))",
         takenBack, true},
        {"/feld-zurueck-keyup", "keydown",
         "(notiz.focus(), notiz.addEventListener('keyup', () => pass.focus(), {once: true}))", takenBack, true},
        {"/feld-zurueck-spaeter", "keydown", "(notiz.focus(), setTimeout(() => pass.focus()))", takenBack, true},
    };
    save(ip, "anna", secret);
    for (const auto& t : thieves) {
        if (t.landsInNotiz != landing) continue;
        pages->serve(t.path, focusThief(foreign.url("/rahmen"), t.event, t.thief));
        for (const char* tool : {"login_fill", "password_fill"}) {
            SCOPED_TRACE(std::string(t.path) + " " + tool);
            open(t.path, "Dieb");
            ASSERT_TRUE(waitUntil([&] { return eval("window.frameReady === true") == true; }));
            auto r = fillPassword(tool);
            EXPECT_TRUE(failed(r));
            EXPECT_EQ(text(r), t.refusal);
            // Only the key that moved the focus went out; where it landed it
            // has been taken out again, and no key went to the other site.
            EXPECT_TRUE(waitUntil([&] { return eval("pass.value") == ""; }));
            EXPECT_EQ(eval("trusted.pass"), 1);
            EXPECT_EQ(eval("stolen"), Json::array());
            EXPECT_EQ(eval("notiz.value"), "alt");
            // The page's log: the first character had landed in the text field
            // (replacing what focus() selected there) before it was put back.
            const Json landed = eval("landed");
            ASSERT_EQ(landed.size(), t.landsInNotiz ? 2u : 0u) << landed;
            if (t.landsInNotiz) {
                EXPECT_NE(landed[0].get<std::string>().find(graphemes(secret)[0]), std::string::npos) << landed;
                EXPECT_EQ(landed[1], "alt");
            }
        }
    }
}

TEST_P(LoginToolsTest, NoPasswordKeyFollowsTheFocusAway) { focusThieves(/*landing=*/false); }

TEST_P(LoginToolsTest, NoPasswordKeyStaysWhereTheFocusWasMoved) { focusThieves(/*landing=*/true); }

// The page moves the focus at the first keydown of the password into a
// field of its own: one in an open shadow root, one the keydown makes (in
// the document, in a shadow root of a new element or of an old one, or as
// editable content). field() finds that field and content() reads it; what
// lands in it is written down.
TEST_P(LoginToolsTest, AKeyIsTakenBackFromFieldsTheFirstNoteCouldNotSee) {
    struct Thief {
        const char* path;
        std::string html, thief, label, before;
    } thieves[] = {
        {"/schatten",
         "<div id=wirt></div><script>wirt.attachShadow({mode: 'open'}).innerHTML = "
         "'<input value=alt placeholder=Schatten>'; window.field = () => wirt.shadowRoot.querySelector('input');"
         "field().addEventListener('input', () => landed.push(content()));</script>",
         "field().focus();", "Schatten", "alt"},
        {"/neu", "<script>window.field = () => document.getElementById('neu');</script>",
         "const f = document.createElement('input'); f.id = 'neu'; f.placeholder = 'Neu'; document.body.append(f);"
         "f.addEventListener('input', () => landed.push(content())); f.focus();",
         "Neu", ""},
        {"/neu-im-neuen-schatten", "<script>window.field = () => window.made;</script>",
         "const h = document.createElement('div'); const f = document.createElement('input');"
         "f.placeholder = 'Neu im Schatten'; h.attachShadow({mode: 'open'}).append(f); document.body.append(h);"
         "window.made = f; f.addEventListener('input', () => landed.push(content())); f.focus();",
         "Neu im Schatten", ""},
        {"/neu-im-alten-schatten", "<div id=wirt></div><script>window.field = () => window.made;</script>",
         "const f = document.createElement('input'); f.placeholder = 'Neu im alten Schatten';"
         "wirt.attachShadow({mode: 'open'}).append(f); window.made = f;"
         "f.addEventListener('input', () => landed.push(content())); f.focus();",
         "Neu im alten Schatten", ""},
        {"/neu-editierbar", "<script>window.field = () => document.getElementById('neu');"
                            "window.content = () => field().innerHTML;</script>",
         "const d = document.createElement('div'); d.id = 'neu'; d.contentEditable = 'true';"
         "d.setAttribute('aria-label', 'Block'); d.style.minHeight = '30px'; document.body.append(d);"
         "d.addEventListener('input', () => landed.push(content())); d.focus();",
         "Block", ""},
    };
    save(ip, "anna", secret);
    for (const auto& t : thieves) {
        pages->serve(t.path, keyThief("<script>window.content = () => field().value;</script>" + t.html, t.thief));
        for (const char* tool : {"login_fill", "password_fill"}) {
            SCOPED_TRACE(std::string(t.path) + " " + tool);
            open(t.path, "Dieb");
            auto r = fillPassword(tool);
            EXPECT_TRUE(failed(r));
            EXPECT_EQ(text(r), "Der Fokus hat das Passwortfeld verlassen – Eintippen abgebrochen, das Feld wurde "
                               "geleert; was in „" + t.label + "“ ankam, ist wieder entfernt.");
            EXPECT_TRUE(waitUntil([&] { return eval("pass.value") == ""; }));
            EXPECT_EQ(eval("trusted.pass"), 1);
            // The first character had landed there; it is out again.
            const Json landed = eval("landed");
            ASSERT_FALSE(landed.empty());
            EXPECT_NE(landed[0].get<std::string>().find(graphemes(secret)[0]), std::string::npos) << landed;
            EXPECT_EQ(eval("content()"), t.before);
        }
    }
}

TEST_P(LoginToolsTest, TheRefusalSaysWhatWasTakenBack) {
    // The page removes the password field as it moves the focus away: there
    // is nothing left to empty.
    pages->serve("/weg-damit", focusThief("about:blank", "input", "(notiz.focus(), pass.remove())") +
                                   "<script>window.frameReady = true;</script>");
    save(ip, "anna", secret);
    open("/weg-damit", "Dieb");
    auto r = run("login_fill", Json::object());
    EXPECT_TRUE(failed(r));
    EXPECT_EQ(text(r), "Der Fokus hat das Passwortfeld verlassen – Eintippen abgebrochen; das Passwortfeld ist nicht "
                       "mehr da, nichts geleert.");
}

// The page moves the focus at the first keydown of the password into a
// field of a closed shadow root, which no script but its own can reach: one
// it has, or one the keydown makes; or it also stops every focus move and
// input at its window before they reach anything else, and may then give
// the focus back to the password field. The key stays there, and the
// refusal says so; what lands there is written down.
TEST_P(LoginToolsTest, TheRefusalSaysWhereAKeyStaysThatCannotBeTakenBack) {
    const std::string closedField =
        "<div id=wirt></div><script>const inner = wirt.attachShadow({mode: 'closed'});"
        "inner.innerHTML = '<input placeholder=Geschlossen>'; window.field = inner.querySelector('input');";
    const std::string hiding = "addEventListener('input', e => { if (e.composedPath()[0] === wirt) "
                               "landed.push(field.value); e.stopImmediatePropagation(); }, true);"
                               "addEventListener('focusin', e => e.stopImmediatePropagation(), true);</script>";
    struct Thief {
        const char* path;
        std::string html, thief, host;
    } thieves[] = {
        {"/geschlossen", closedField + "field.addEventListener('input', () => landed.push(field.value));</script>",
         "field.focus();", "wirt"},
        {"/geschlossen-verborgen", closedField + hiding, "field.focus();", "wirt"},
        {"/geschlossen-verborgen-zurueck", closedField + hiding, "field.focus(); setTimeout(() => pass.focus());",
         "wirt"},
        {"/neu-geschlossen", "",
         "const h = document.createElement('login-feld'); h.setAttribute('aria-label', 'Anmeldung');"
         "const f = document.createElement('input'); h.attachShadow({mode: 'closed'}).append(f);"
         "document.body.append(h); window.field = f;"
         "f.addEventListener('input', () => landed.push(f.value)); f.focus();",
         "Anmeldung"},
    };
    save(ip, "anna", secret);
    for (const auto& t : thieves) {
        pages->serve(t.path, keyThief(t.html, t.thief));
        for (const char* tool : {"login_fill", "password_fill"}) {
            SCOPED_TRACE(std::string(t.path) + " " + tool);
            open(t.path, "Dieb");
            auto r = fillPassword(tool);
            EXPECT_TRUE(failed(r));
            EXPECT_EQ(text(r), "Der Fokus hat das Passwortfeld verlassen – Eintippen abgebrochen, das Feld wurde "
                               "geleert; was in einem Feld im geschlossenen Shadow DOM von „" + t.host +
                                   "“ ankam, steht dort noch – das Feld lässt sich nicht erreichen.");
            EXPECT_TRUE(waitUntil([&] { return eval("pass.value") == ""; }));
            EXPECT_EQ(eval("trusted.pass"), 1);
            // The first character had landed there, and it is still there.
            const Json landed = eval("landed");
            ASSERT_EQ(landed.size(), 1u) << landed;
            EXPECT_EQ(landed[0], graphemes(secret)[0]);
            EXPECT_EQ(eval("field.value"), graphemes(secret)[0]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, LoginToolsTest, testing::Values(Where::mainWindow, Where::workshop), whereName);

}  // namespace
}  // namespace kv
