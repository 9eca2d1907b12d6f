/*
 * Answers the tools that list, create and store logins, all through the one shared password store.
 * The two that save first settle the site, from the call or else from the tab, and refuse an empty
 * one; they then wait for the store and turn a failed save into a ToolError. Listing goes by the
 * tab's address alone and ignores the call's arguments.
 */
#include "tools/password_tools.h"

#include <algorithm>

#include "agents/chat_session.h"
#include "base/text.h"
#include "base/url.h"
#include "core/passwords.h"
#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/tool_args.h"

namespace kv::Tools {
namespace {

constexpr std::int64_t defaultLength = 20;
constexpr std::int64_t shortest = 12;
constexpr std::int64_t longest = 40;

// The "domain" argument when it is a non-empty text, else the host of the
// tab's address as the address gives it; empty when there is neither.
std::string siteOf(const Call& call, const BrowserTab& tab) {
    if (auto domain = stringArg(call.args, "domain"); domain && !domain->empty()) return *domain;
    const auto& url = tab.url.get();
    return url ? urlHost(*url) : std::string();
}

}  // namespace

std::string loginList(const std::vector<PasswordEntry>& logins) {
    if (logins.empty()) return "Keine gespeicherten Zugänge dafür.";
    std::string out;
    for (const auto& e : logins) {
        // The line feed goes in before every entry but the first, so the text does not end with
        // one.
        if (!out.empty()) out += "\n";
        out += "- " + e.host + ": " + (e.username.empty() ? "(ohne Benutzername)" : e.username);
    }
    return out;
}

Task<Json> passwordsListHere(Call, std::shared_ptr<BrowserTab> tab) {
    // The entries are read only after this wait, so that an early call does not take a store still
    // loading for an empty one.
    co_await Passwords::shared().loaded();
    co_return txt(loginList(Passwords::shared().entriesFor(tab->url.get())));
}

Task<Json> passwordCreate(Call call, std::shared_ptr<BrowserTab> tab) {
    const std::string site = siteOf(call, *tab);
    const auto username = stringArg(call.args, "username");
    if (site.empty() || !username) throw ToolError("Domain/Benutzername fehlt.");
    // A requested 5 becomes 12, 100 becomes 40, and no length gives 20; the bounds also keep the
    // cast to int below lossless.
    const auto length = std::clamp(integerArg(call.args, "length").value_or(defaultLength), shortest, longest);

    std::string password = Passwords::generate(int(length));
    // Counted now because the password is moved into save below, and the result text reports only
    // this number.
    const auto characters = graphemeCount(password);
    const bool saved =
        co_await Passwords::shared().save(site, *username, std::move(password), "angelegt von " + call.session->helper().name);
    if (!saved) throw ToolError("Speichern im Schlüsselbund fehlgeschlagen.");
    co_return txt("Starkes Passwort für " + *username + " @ " + Passwords::normalize(site) + " erzeugt und gespeichert (" +
                  std::to_string(characters) + " Zeichen). Jetzt mit password_fill in das/die Passwortfeld(er) tippen.");
}

// Unlike passwordCreate, this accepts a call without a user name and hands the store an empty one;
// loginList has its own wording for such entries.
Task<Json> passwordSave(Call call, std::shared_ptr<BrowserTab> tab) {
    const std::string site = siteOf(call, *tab);
    if (site.empty()) throw ToolError("Speichern fehlgeschlagen.");
    // The password goes to the keyring only: the tool line, its detail and
    // the log never see it, and the result names nothing of it.
    const bool saved = co_await Passwords::shared().save(site, stringArg(call.args, "username").value_or(""),
                                                         stringArg(call.args, "password").value_or(""),
                                                         "gespeichert von " + call.session->helper().name);
    if (!saved) throw ToolError("Speichern fehlgeschlagen.");
    co_return txt("Zugang gespeichert.");
}

}  // namespace kv::Tools
