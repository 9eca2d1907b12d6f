#include "tools/login_tools.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/text.h"
#include "base/url.h"
#include "core/passwords.h"
#include "core/tab.h"
#include "core/typed_passwords.h"
#include "mcp/tool_results.h"
#include "tools/agent_pointer.h"
#include "tools/element_target.h"
#include "tools/input.h"
#include "tools/input_events.h"
#include "tools/js.h"
#include "tools/navigation_watch.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/script_runner.h"
#include "tools/tool_args.h"
#include "tools/view_size.h"

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;

constexpr int userDelayMs = 18;
constexpr int passwordDelayMs = 8;

// The engine hands synthesized keys and clicks to the page one after the
// other, each once the page has handled the one before, and apart from page
// scripts: a script run right after them can see the page before the last
// ones arrived. These bound the waits for them.
constexpr auto pollPause = 40ms;
constexpr auto quietTime = 600ms;
constexpr auto keysLimit = 5s;
constexpr auto focusLimit = 1s;
constexpr auto keyPollPause = 5ms;
constexpr auto keyLimit = 1s;

constexpr const char* loginPasswordField = "[data-kv-login=p]";
constexpr const char* pageChanged = "Die Seite hat gewechselt – Eintippen abgebrochen.";
constexpr const char* focusLeft = "Der Fokus hat das Passwortfeld verlassen – Eintippen abgebrochen";

// The page the login goes into was left: nothing more is typed into it.
struct PageLeft : ToolError {
    PageLeft() : ToolError(pageChanged) {}
};

// The selector of the element numbered n in the last snapshot.
std::string numbered(std::int64_t n) { return "[data-kv=\"" + std::to_string(n) + "\"]"; }

// The view's current address; empty while it has none.
std::string addressOf(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

// Whether the login belongs to the page the view shows now, by the rule
// that offers logins for a page.
bool belongsHere(const PasswordEntry& login, WebKitWebView* view) {
    const std::string uri = addressOf(view);
    if (uri.empty()) return false;
    const auto here = Passwords::shared().entriesFor(uri);
    return std::any_of(here.begin(), here.end(), [&](const PasswordEntry& e) { return e.id() == login.id(); });
}

// The page can navigate while the pointer moves, the field is clicked and
// the keys go out: nothing more is typed once a navigation has started or
// the tab shows a page the login does not belong to.
void ensureStillHere(const BrowserTab& tab, WebKitWebView* view, const PasswordEntry& login,
                     const NavigationWatch& watch) {
    if (!tab.webView()) throw TabClosed();
    if (watch.started() || tab.webView() != view || !belongsHere(login, view)) throw PageLeft();
}

// The host of the view's address as the page's location.hostname gives it.
std::string pageHost(WebKitWebView* view) {
    std::string host = lowercased(urlHost(addressOf(view)));
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return host;
}

// Checks that the element of selector is a password input of the page on
// the view's current host (and with focused, the focused element; with
// kept, one that kept the focus since the last check); with a password
// given, writes it into the field as well. The password reaches the page
// only as the script's argument.
JS::Script passwordField(const std::string& selector, WebKitWebView* view, bool focused,
                         const std::optional<std::string>& password, bool kept = false) {
    return JS::Script{"passwordField", "password_field",
                      Json::array({selector, pageHost(view), focused, password ? Json(*password) : Json(nullptr), kept}),
                      {"fields_before_key"}};
}

// The focus can come a moment after the click, so a field that is not
// focused yet is asked again for a short while.
Task<void> ensurePasswordField(std::shared_ptr<BrowserTab> tab, JS::Script check) {
    const auto until = std::chrono::steady_clock::now() + focusLimit;
    std::string answer = co_await js(tab, check);
    while (answer == "nicht fokussiert" && std::chrono::steady_clock::now() < until) {
        co_await sleepFor(pollPause);
        answer = co_await js(tab, check);
    }
    if (answer == "ok") co_return;
    if (answer == "andere Seite") throw PageLeft();
    if (answer == "kein Passwortfeld") throw ToolError("Das Feld ist kein Passwortfeld – Passwort nicht eingetippt.");
    if (answer == "nicht fokussiert")
        throw ToolError("Das Passwortfeld bekam den Fokus nicht (verdeckt?) – Passwort nicht eingetippt.");
    throw ToolError("Das Passwortfeld ist nicht mehr da – Passwort nicht eingetippt.");
}

// The count of what a field holds (count maps the script's answer to it)
// once typing has reached the page: when it is the expected count, or when
// it has not changed for a while (a field that drops keys stays as it is).
template <typename Count>
Task<std::string> typedCount(std::shared_ptr<BrowserTab> tab, JS::Script script, std::string expected, Count count) {
    const auto until = std::chrono::steady_clock::now() + keysLimit;
    std::string last = count(co_await js(tab, script));
    auto changed = std::chrono::steady_clock::now();
    while (last != expected && std::chrono::steady_clock::now() < until &&
           std::chrono::steady_clock::now() - changed < quietTime) {
        co_await sleepFor(pollPause);
        std::string now = count(co_await js(tab, script));
        if (now != last) changed = std::chrono::steady_clock::now();
        last = std::move(now);
    }
    co_return last;
}

std::string same(std::string answer) { return answer; }

// The labels of the list under key, quoted and joined.
std::string quotedLabels(const Json& answer, const char* key) {
    std::string out;
    if (auto it = answer.find(key); it != answer.end() && it->is_array())
        for (const auto& label : *it)
            if (label.is_string()) out += (out.empty() ? "„" : ", „") + label.get<std::string>() + "“";
    return out;
}

// The refusal once the focus left the password field, saying what the
// taking back did: the field emptied, where a key that the page sent
// elsewhere had landed and was taken out again, and where one stays
// because no script but the page's own reaches the field.
std::string focusRefusal(const Json& takenBack) {
    const std::string state = takenBack.value("state", "");
    if (state == "andere Seite")
        return std::string(focusLeft) + "; die Seite hat inzwischen gewechselt, das Feld ließ sich nicht mehr leeren.";
    const std::string where = quotedLabels(takenBack, "restored"), hosts = quotedLabels(takenBack, "closed");
    std::string elsewhere = where.empty() ? "" : "; was in " + where + " ankam, ist wieder entfernt";
    if (!hosts.empty())
        elsewhere += "; was in einem Feld im geschlossenen Shadow DOM von " + hosts +
                     " ankam, steht dort noch – das Feld lässt sich nicht erreichen";
    if (state == "ok") return std::string(focusLeft) + ", das Feld wurde geleert" + elsewhere + ".";
    return std::string(focusLeft) + "; das Passwortfeld ist nicht mehr da, nichts geleert" + elsewhere + ".";
}

// Before every key of a password: the field still has the focus and kept
// it since the last check (and the page's other fields are noted). When the
// page moved it elsewhere (another field, a frame of another site), even
// for a moment, not one more key goes out: what was typed is taken out of
// the field again, a key that landed in another field of the page is taken
// back, and the call ends without the script fill.
Task<void> stillFocused(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, const std::string& selector) {
    const std::string answer =
        co_await js(tab, passwordField(selector, view, /*focused=*/true, std::nullopt, /*kept=*/true));
    if (answer == "ok") co_return;
    if (answer == "andere Seite") throw PageLeft();
    JS::Script takeBack{"takeBackPassword", "take_back_password", Json::array({selector, pageHost(view)}),
                        {"fields_before_key"}};
    Json takenBack;
    std::string failure;
    try {
        takenBack = co_await json(tab, std::move(takeBack));
    } catch (const TabClosed&) {
        throw;
    } catch (const PageReplaced&) {
        takenBack = {{"state", "andere Seite"}};
    } catch (const ToolError& e) {
        failure = e.message;
    }
    if (!failure.empty())
        throw ToolError(std::string(focusLeft) + "; das Feld ließ sich nicht leeren (" + failure + ")");
    throw ToolError(focusRefusal(takenBack));
}

// Whether the password field holds units units (as the page counts them)
// within the limit; not once the focus left it. Throws once the page is on
// another host.
Task<bool> reached(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, const std::string& selector,
                   std::size_t units) {
    const auto until = std::chrono::steady_clock::now() + keyLimit;
    const std::string wanted = std::to_string(units);
    for (;;) {
        JS::Script length{"passwordLength", "password_length", Json::array({selector, pageHost(view)}),
                          {"fields_before_key"}};
        const std::string answer = co_await js(tab, std::move(length));
        if (answer == "andere Seite") throw PageLeft();
        if (answer == "Fokus weg") co_return false;
        if (answer == wanted) co_return true;
        if (std::chrono::steady_clock::now() >= until) co_return false;
        co_await sleepFor(keyPollPause);
    }
}

// Pointer to the field, one click, everything in it selected, then the
// text typed, only while the view still shows a page of the login. A
// password (passwordAt names its field) goes only into the focused
// password input. False when the page went on after the last key: every key
// had gone in by then.
Task<bool> typeInto(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, PagePoint point, const std::string& text,
                    int delayMs, const PasswordEntry& login, const NavigationWatch& watch,
                    std::optional<std::string> passwordAt) {
    co_await showPointer(tab, view, point);
    tab->agentClicks.set(tab->agentClicks.get() + 1);
    co_await Input::click(view, point, 1, 0);
    co_await Input::press(view, "cmd+a");
    ensureStillHere(*tab, view, login, watch);
    if (passwordAt) {
        co_await ensurePasswordField(tab, passwordField(*passwordAt, view, /*focused=*/true, std::nullopt));
        ensureStillHere(*tab, view, login, watch);
    }
    // Checked again right before every key: the page may leave or move the
    // focus while it types. A password key goes only once the one before
    // has reached the field, so that none is still on its way then; when
    // one does not arrive while the field keeps the focus, the field drops
    // keys and the script fill takes over.
    std::size_t units = 0;
    const auto characters = graphemes(text);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (passwordAt) co_await stillFocused(tab, view, *passwordAt);
        ensureStillHere(*tab, view, login, watch);
        co_await Input::type(view, characters[i], delayMs);
        units += utf16Units(characters[i]);
        if (!passwordAt) continue;
        const bool last = i + 1 == characters.size();
        bool arrived = false, left = false;
        try {
            arrived = co_await reached(tab, view, *passwordAt, units);
            if (!arrived) co_await stillFocused(tab, view, *passwordAt);
        } catch (const PageLeft&) {
            if (!last) throw;
            left = true;
        } catch (const PageReplaced&) {
            if (!last) throw;
            left = true;
        }
        if (left) co_return false;
        if (!arrived) break;
    }
    co_return true;
}

// The script fill of a password field that dropped the keys, under the same
// checks as typing, except for the focus.
Task<void> fillByScript(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, const std::string& selector,
                        const std::string& password, const PasswordEntry& login, const NavigationWatch& watch) {
    ensureStillHere(*tab, view, login, watch);
    co_await ensurePasswordField(tab, passwordField(selector, view, /*focused=*/false, password));
}

// The text followed by the look that ends login_fill. A page that goes on to
// another one while it is looked at (the redirect after a login) is looked at
// again once that one has loaded; a look that fails on it gives its own
// message.
Task<Json> withClosingLook(std::shared_ptr<BrowserTab> tab, std::string text) {
    Json blocks;
    bool replaced = false;
    try {
        blocks = co_await look(tab);
    } catch (const PageReplaced&) {
        replaced = true;
    }
    if (replaced) {
        co_await settle(tab, /*quick=*/false);
        std::string failure;
        try {
            blocks = co_await look(tab);
        } catch (const PageReplaced& e) {
            failure = e.message;  // not the typing's: that is done
        }
        if (!failure.empty()) throw ToolError(failure);
    }
    Json content = txt(text);
    for (auto& block : blocks) content.push_back(std::move(block));
    co_return content;
}

Task<Json> fillLogin(Call call, std::shared_ptr<BrowserTab> tab) {
    co_await Passwords::shared().loaded();
    // The view keeps existing while the call works with it, even if the tab
    // is closed meanwhile.
    WebKitWebView* view = liveView(*tab);
    const Input::detail::ViewHold hold(view);
    const auto logins = Passwords::shared().entriesFor(tab->url.get());

    std::optional<PasswordEntry> login;
    if (auto wanted = stringArg(call.args, "username")) {
        const auto key = lowercased(*wanted);
        for (const auto& e : logins)
            if (lowercased(e.username) == key) {
                login = e;
                break;
            }
    }
    if (!login) {
        if (logins.size() == 1) {
            login = logins.front();
        } else if (logins.empty()) {
            const std::string host = tab->url.get() ? urlHost(*tab->url.get()) : std::string();
            throw ToolError("Für " + (host.empty() ? std::string("diese Seite") : host) +
                            " ist kein Zugang gespeichert – den Nutzer fragen oder ein Konto anlegen.");
        } else {
            std::string names;
            for (const auto& e : logins) names += (names.empty() ? "" : ", ") + e.username;
            throw ToolError("Mehrere Zugänge – username angeben: " + names);
        }
    }
    const auto password = co_await Passwords::shared().password(*login);
    if (!password) throw ToolError("Passwort ließ sich nicht aus dem Schlüsselbund lesen.");
    TypedPasswords::remember(*password);

    // From here on no key and no script fill follows a navigation.
    const NavigationWatch watch(view);
    const Json fields = co_await json(tab, JS::loginFieldScript());
    double vw = 1;
    if (auto it = fields.find("vw"); it != fields.end() && it->is_number()) vw = it->get<double>();
    const auto size = viewSize(view);
    const double scale = size && vw > 0 ? size->width / vw : 1.0;
    auto pt = [&](const char* key) -> std::optional<PagePoint> {
        auto it = fields.find(key);
        if (it == fields.end() || !it->is_object()) return std::nullopt;
        auto coordinate = [&](const char* c) {
            auto v = it->find(c);
            return v != it->end() && v->is_number() && std::isfinite(v->get<double>()) ? v->get<double>() : 0.0;
        };
        return PagePoint{coordinate("x") * scale, coordinate("y") * scale};
    };
    const auto userAt = pt("u"), passwordAt = pt("p");

    // Once the last key has gone in, a page that goes on (a login form that
    // sends itself) ends only the checks that follow: the login is in.
    bool left = false;
    std::vector<std::string> filled;
    if (userAt && !login->username.empty()) {
        co_await typeInto(tab, view, *userAt, login->username, userDelayMs, *login, watch, std::nullopt);
        filled.push_back("Benutzername");
        try {
            // Its last keys must not follow the click into the password field.
            ensureStillHere(*tab, view, *login, watch);
            co_await typedCount(tab, JS::loginValueLength(JS::LoginField::user),
                                std::to_string(utf16Units(login->username)), same);
            ensureStillHere(*tab, view, *login, watch);
        } catch (const PageLeft&) {
            if (passwordAt) throw;
            left = true;
        } catch (const PageReplaced&) {
            if (passwordAt) throw;
            left = true;
        }
    }
    if (passwordAt) {
        left = !co_await typeInto(tab, view, *passwordAt, *password, passwordDelayMs, *login, watch,
                                  std::string(loginPasswordField));
        filled.push_back("Passwort");
        try {
            const std::string expected = std::to_string(graphemeCount(*password));
            if (!left && co_await typedCount(tab, JS::loginValueLength(JS::LoginField::password), expected, same) !=
                             expected) {
                // Some fields drop synthesized keys: the page script fills
                // them. The user name holds no secret; the password goes in
                // under the field checks.
                ensureStillHere(*tab, view, *login, watch);
                co_await js(tab, JS::setLogin(login->username, ""));
                co_await fillByScript(tab, view, loginPasswordField, *password, *login, watch);
            }
        } catch (const PageLeft&) {
            left = true;
        } catch (const PageReplaced&) {
            left = true;
        }
    }
    if (!passwordAt && filled.empty()) throw ToolError("Kein Anmeldefeld gefunden – evtl. erst „Anmelden“ klicken.");

    // No Enter follows the page to where it went, nor goes into one that has
    // started to leave: the read-back was answered after that start.
    if (!left && boolArg(call.args, "submit").value_or(false)) {
        try {
            ensureStillHere(*tab, view, *login, watch);
        } catch (const PageLeft&) {
            left = true;
        }
    }
    const bool submit = boolArg(call.args, "submit").value_or(false) && !left;
    if (submit) {
        co_await Input::press(view, "enter");
        co_await settle(tab, /*quick=*/true);
    } else if (left) {
        co_await settle(tab, /*quick=*/false);
    }
    std::string text;
    for (const auto& f : filled) text += (text.empty() ? "" : " und ") + f;
    text += " für " + login->username + " eingetragen" + (submit ? " und abgeschickt." : ".");
    if (!passwordAt) text += " (Noch kein Passwortfeld – evtl. kommt es nach „Weiter“; dann login_fill erneut.)";
    co_return co_await withClosingLook(tab, std::move(text));
}

Task<Json> fillPassword(Call call, std::shared_ptr<BrowserTab> tab) {
    co_await Passwords::shared().loaded();
    WebKitWebView* view = liveView(*tab);
    const Input::detail::ViewHold hold(view);
    const auto n = elementArg(call.args, "element");
    if (!n) throw ToolError("Elementnummer fehlt.");

    std::vector<PasswordEntry> candidates;
    const auto domain = stringArg(call.args, "domain");
    const bool named = domain && !domain->empty();
    if (named) {
        const auto host = Passwords::normalize(*domain);
        for (const auto& e : Passwords::shared().entries.get())
            if (e.host == host) candidates.push_back(e);
    } else {
        candidates = Passwords::shared().entriesFor(tab->url.get());
    }
    if (auto user = stringArg(call.args, "username"); user && !user->empty())
        std::erase_if(candidates,
                      [key = lowercased(*user)](const PasswordEntry& e) { return lowercased(e.username) != key; });
    if (candidates.empty()) throw ToolError("Kein passender Zugang gespeichert – erst password_create.");
    const PasswordEntry login = candidates.front();
    // A page that steers the helper must not get another site's password.
    if (named && !belongsHere(login, view)) throw ToolError("Dieser Zugang gehört nicht zu dieser Seite.");
    const auto password = co_await Passwords::shared().password(login);
    if (!password) throw ToolError("Kein passender Zugang gespeichert – erst password_create.");
    TypedPasswords::remember(*password);

    // From here on no key and no script fill follows a navigation.
    const NavigationWatch watch(view);
    // Only an element number, never x/y, names the field.
    Json only = {{"element", *n}};
    const Target field = co_await point(std::move(only), tab, std::string());
    const std::string selector = numbered(*n);
    co_await ensurePasswordField(tab, passwordField(selector, view, /*focused=*/false, std::nullopt));
    // Once the last key has gone in, a page that goes on ends only the
    // read-back: the password is in.
    if (co_await typeInto(tab, view, field.point, *password, passwordDelayMs, login, watch, selector)) {
        try {
            const std::string expected = std::to_string(graphemeCount(*password));
            const std::string back = co_await typedCount(
                tab, JS::value(*n), expected, [](const std::string& v) { return std::to_string(graphemeCount(v)); });
            if (back != expected) co_await fillByScript(tab, view, selector, *password, login, watch);
        } catch (const PageLeft&) {
        } catch (const PageReplaced&) {
        }
    }
    co_return txt("Passwort von " + login.username + " in „" + field.label + "“ getippt.");
}

}  // namespace

// A page replaced while a question to it was on its way ends the typing
// like any other change of page.
Task<Json> loginFill(Call call, std::shared_ptr<BrowserTab> tab) {
    try {
        co_return co_await fillLogin(std::move(call), std::move(tab));
    } catch (const PageReplaced&) {
    }
    throw ToolError(pageChanged);
}

Task<Json> passwordFill(Call call, std::shared_ptr<BrowserTab> tab) {
    try {
        co_return co_await fillPassword(std::move(call), std::move(tab));
    } catch (const PageReplaced&) {
    }
    throw ToolError(pageChanged);
}

}  // namespace kv::Tools
