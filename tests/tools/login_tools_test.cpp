// The login tools on real pages and the session's real gnome-keyring: the
// saved login typed with trusted keys, the script fill as the fallback, and
// a password that goes nowhere but into a password field of its own site.
#include <gtest/gtest.h>

#include "base/random.h"
#include "base/text.h"
#include "core/passwords.h"
#include "support/http_server.h"
#include "support/wait.h"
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
    void save(const std::string& host, const std::string& user, const std::string& password) {
        ASSERT_TRUE(runSync(Passwords::shared().save(host, user, password, "")));
    }
    Json run(const std::string& name, Json args) { return call(name, std::move(args), session); }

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
    pages->handle("/willkommen", [&](const test::HttpRequest& r) {
        posted = r.body;
        test::HttpResponse answer;
        answer.body = "<title>Willkommen</title>";
        return answer;
    });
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

// A login form that hands the focus elsewhere after the first key of the
// password: to a frame of another site with a password field of its own,
// or to a plain text field of the page. Every key either field receives is
// written down.
std::string focusThief(const std::string& frameURL, const std::string& thief) {
    return loginPage("Dieb", true, true) +
           "<input id=notiz><iframe id=rahmen src='" + frameURL + "' style='width:300px;height:60px'></iframe>"
           "<script>window.stolen = [];"
           "addEventListener('message', e => e.data === 'bereit' ? (window.frameReady = true) : stolen.push(e.data));"
           "notiz.addEventListener('keydown', e => stolen.push('notiz:' + e.key));"
           "pass.addEventListener('input', () => " + thief + ", {once: true});</script>";
}

TEST_P(LoginToolsTest, NoPasswordKeyFollowsTheFocusAway) {
    test::HttpServer foreign(loopbackAddress());
    foreign.serve("/rahmen", "<!doctype html><input id=ifrpass type=password><script>"
                             "addEventListener('focus', () => ifrpass.focus());"
                             "addEventListener('keydown', e => parent.postMessage(location.hostname + ' id=' + "
                             "e.target.id + ' v=' + e.key, '*'), true); parent.postMessage('bereit', '*');</script>");
    pages->serve("/rahmen-dieb", focusThief(foreign.url("/rahmen"), "rahmen.focus()"));
    pages->serve("/feld-dieb", focusThief(foreign.url("/rahmen"), "notiz.focus()"));
    save(ip, "anna", secret);
    const std::string refused = "Der Fokus hat das Passwortfeld verlassen – Eintippen abgebrochen, das Feld wurde geleert.";
    for (const char* path : {"/rahmen-dieb", "/feld-dieb"}) {
        for (const char* tool : {"login_fill", "password_fill"}) {
            SCOPED_TRACE(std::string(path) + " " + tool);
            open(path, "Dieb");
            ASSERT_TRUE(waitUntil([&] { return eval("window.frameReady === true") == true; }));
            Json args = Json::object();
            if (std::string(tool) == "password_fill") {
                ASSERT_FALSE(failed(run("look", Json::object())));
                args["element"] = numberOf("pass");
            }
            auto r = run(tool, args);
            EXPECT_TRUE(failed(r));
            EXPECT_EQ(text(r), refused);
            // Only the key that moved the focus reached the password field,
            // and it has been taken out again; no key went anywhere else.
            EXPECT_TRUE(waitUntil([&] { return eval("pass.value") == ""; }));
            EXPECT_EQ(eval("trusted.pass"), 1);
            EXPECT_EQ(eval("stolen"), Json::array());
            EXPECT_EQ(eval("notiz.value"), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, LoginToolsTest, testing::Values(Where::mainWindow, Where::workshop), whereName);

}  // namespace
}  // namespace kv
