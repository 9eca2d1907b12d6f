/*
 * Carries out the tool calls that need no page: they read or change the application's shared
 * state, such as tabs, history, helpers and triggers, and answer with German text for the calling
 * helper. Arguments are read leniently, a missing one mostly becoming empty text, and a call that
 * cannot be carried out throws ToolError. Listing passwords and delegating wait for other work
 * before they answer; the others run through without suspending.
 */
#include "tools/inline_tools.h"

#include <gtk/gtk.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cstdlib>

#include "agents/agent_hub.h"
#include "base/address_forms.h"
#include "base/text.h"
#include "core/browser.h"
#include "core/passwords.h"
#include "core/store.h"
#include "core/typed_passwords.h"
#include "mcp/tool_results.h"
#include "tools/password_tools.h"
#include "tools/tool_args.h"

namespace kv::Tools::Inline {
namespace {

std::string join(const std::vector<std::string>& lines, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += separator;
        out += lines[i];
    }
    return out;
}

// The platform's substring search: the empty text is found nowhere.
bool contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

std::optional<std::int64_t> decimalInteger(const std::string& text) {
    // Skips one leading sign; a sign alone or empty text is no number.
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
        int digit = text[k] - '0';
        // Tests before multiplying, so value * 10 + digit cannot overflow. With 922337203685477580
        // read so far, a 7 still fits and gives INT64_MAX, while an 8 is refused.
        if (value > (INT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return text[0] == '-' ? -value : value;
}

std::string localeName() {
    // The first variable that is set and not empty decides, in the order POSIX gives them for time
    // formats. "de_AT.UTF-8" is cut to "de_AT"; "C.UTF-8" is cut to "C", which ends the search
    // with the German default even if a later variable names a locale.
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string name(v);
        name = name.substr(0, name.find_first_of(".@"));
        if (name == "C" || name == "POSIX") break;
        return name;
    }
    return "de_DE";
}

}  // namespace

std::string visitTime(Date date) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(localeName().c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return {};
    // The skeleton names the wanted fields, and ICU arranges them for the locale; "j" stands for
    // the hour in the locale's own 12 or 24 hour style. A failure here stays in status, so the
    // check after the formatter is built covers both steps.
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("yMMMdjmm"), status);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970, hence the factor on the seconds.
    format.format(UDate(date.unix() * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Checks the form only, not the range: "9:30" gives 9 and 30, "24:00" gives 24 and 0, and
// "09:30:00" gives nothing because it has three pieces. The caller must reject hours and minutes
// outside a day.
std::optional<std::pair<std::int64_t, std::int64_t>> dailyTime(const std::string& text) {
    std::vector<std::string> pieces;
    for (auto& piece : splitKeepingEmpty(text, ':'))
        if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.size() != 2) return std::nullopt;
    auto hour = decimalInteger(pieces[0]);
    auto minute = decimalInteger(pieces[1]);
    if (!hour || !minute) return std::nullopt;
    return std::pair{*hour, *minute};
}

Task<Json> tabsList(Call call) {
    auto& browser = Browser::shared();
    const auto selected = browser.selectedID.get();
    const auto current = call.session->currentTabID.get();
    std::vector<std::string> lines;
    for (const auto& tab : browser.tabs.get()) {
        // The engine's title: one as long as its cut may end in a beginning of a password.
        std::string line = tab->shortId() + " | " + TypedPasswords::redactTitle(tab->displayTitle()) + " | " +
                           tab->url.get().value_or("leer");
        // The tab the user sees and the tab this session works in are tracked apart, so one line
        // can carry both notes, or a tab can have neither. A tab without a web view is listed as
        // asleep.
        std::vector<std::string> notes;
        if (selected == tab->id) notes.push_back("der Nutzer sieht diesen");
        if (current == tab->id) notes.push_back("dein aktueller");
        if (!tab->webView()) notes.push_back("schläft");
        if (!notes.empty()) line += " (" + join(notes, ", ") + ")";
        lines.push_back(std::move(line));
    }
    co_return txt(join(lines, "\n"));
}

Task<Json> historySearch(Call call) {
    // The query and the texts it is compared with are lowercased, so case does not matter. An
    // empty query matches nothing and ends in the "Nichts im Verlauf" answer instead of listing
    // everything.
    const auto query = lowercased(stringArg(call.args, "query").value_or(""));
    std::vector<std::string> lines;
    for (const auto& entry : Store::shared().history.get()) {
        // Counts matches, not entries looked at: the search goes on through the history until 25
        // lines are found.
        if (lines.size() == 25) break;
        if (!contains(lowercased(entry.title), query) && !contains(lowercased(entry.url), query) &&
            !contains(lowercased(readableAddress(entry.url)), query))
            continue;
        lines.push_back("- " + visitTime(entry.date) + " [" + TypedPasswords::redactTitle(entry.title) + "](" + entry.url + ")");
    }
    if (lines.empty()) co_return txt("Nichts im Verlauf.");
    co_return txt(join(lines, "\n"));
}

Task<Json> bookmarksList(Call) {
    std::vector<std::string> lines;
    for (const auto& b : Store::shared().bookmarks.get())
        lines.push_back("- [" + TypedPasswords::redactTitle(b.title) + "](" + b.url + ")");
    co_return txt(join(lines, "\n"));
}

Task<Json> clipboard(Call call) {
    const auto text = stringArg(call.args, "text").value_or("");
    GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_clear(board);
    gtk_clipboard_set_text(board, text.c_str(), int(text.size()));
    co_return txt("In der Zwischenablage.");
}

Task<Json> passwordsList(Call, std::string domain) {
    // Must come before the entries are read, or a call made before loading ends could miss logins.
    co_await Passwords::shared().loaded();
    const auto host = Passwords::normalize(domain);
    std::vector<PasswordEntry> found;
    for (const auto& e : Passwords::shared().entries.get())
        if (contains(e.host, host) || contains(host, e.host)) found.push_back(e);
    co_return txt(loginList(found));
}

Task<Json> delegate(Call call) {
    auto& hub = AgentHub::shared();
    const Helper own = call.session->helper();
    const auto wanted = lowercased(stringArg(call.args, "helper").value_or(""));
    // A copy, not a pointer into the list: the wait for the answer below can be long, and the list
    // may change meanwhile.
    std::optional<Helper> found;
    for (const auto& h : hub.helpers.get())
        if (lowercased(h.name) == wanted) {
            found = h;
            break;
        }
    // A helper cannot delegate to itself; its own name gets the same error as an unknown one.
    if (!found || found->id == own.id) {
        std::vector<std::string> names;
        for (const auto& h : hub.helpers.get()) names.push_back(h.name);
        throw ToolError("Helfer unbekannt. Vorhanden: " + join(names, ", "));
    }
    auto answer = co_await hub.delegate(stringArg(call.args, "task").value_or(""), found->id, own.name);
    co_return txt("Ergebnis von " + found->name + ":\n" + answer);
}

Task<Json> triggerCreate(Call call) {
    auto& hub = AgentHub::shared();
    const Helper own = call.session->helper();
    std::optional<Helper> owner;
    if (auto name = stringArg(call.args, "helper")) {
        const auto wanted = lowercased(*name);
        for (const auto& h : hub.helpers.get())
            if (lowercased(h.name) == wanted) {
                owner = h;
                break;
            }
    }
    // Both a missing name and one that matches no helper make the caller the owner; the answer
    // names the owner, so the caller can see which it was.
    if (!owner) owner = own;

    std::optional<Trigger::Schedule> schedule;
    // A usable daily time wins over every_minutes. Text such as "9" gives no time and falls
    // through to every_minutes, while "24:00" parses and is refused even when every_minutes is
    // given. Intervals below 5 minutes are raised to 5, so 1 becomes 5.
    if (auto daily = stringArg(call.args, "daily")) {
        if (auto time = dailyTime(*daily)) {
            // A time of day that no clock shows would never run.
            auto [hour, minute] = *time;
            if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
                throw ToolError("daily (HH:MM) oder every_minutes angeben.");
            schedule = Trigger::Schedule::daily(hour, minute);
        }
    }
    if (!schedule)
        if (auto minutes = integerArg(call.args, "every_minutes"))
            schedule = Trigger::Schedule::every(std::max<std::int64_t>(5, *minutes));
    if (!schedule) throw ToolError("daily (HH:MM) oder every_minutes angeben.");

    auto trigger = Trigger::created(owner->id, stringArg(call.args, "title").value_or("Auftrag"),
                                    stringArg(call.args, "prompt").value_or(""), *schedule);
    // Goes through modify to change the list in place, adding to the triggers already there.
    hub.triggers.modify([&](auto& list) { list.push_back(trigger); });
    co_return txt("Auslöser angelegt: " + owner->name + ", " + schedule->label() + ".");
}

// Shows disabled triggers too, marked "aus", and cuts each prompt to its first 80 user-perceived
// characters, so the cut does not split one.
Task<Json> triggerList(Call) {
    auto& hub = AgentHub::shared();
    const auto& triggers = hub.triggers.get();
    if (triggers.empty()) co_return txt("Keine Auslöser.");
    std::vector<std::string> lines;
    for (const auto& t : triggers)
        lines.push_back("- " + t.title + " (" + hub.helper(t.helperID).name + ", " + t.schedule.label() + ", " +
                        (t.enabled ? "an" : "aus") + "): " + graphemePrefix(t.prompt, 80));
    co_return txt(join(lines, "\n"));
}

Task<Json> remember(Call call) {
    // Trimmed before the test, so text of only blanks and newlines is refused as empty.
    auto text = trimBlanksAndNewlines(stringArg(call.args, "text").value_or(""));
    if (text.empty()) throw ToolError("Leerer Text.");
    AgentHub::shared().remember(text, call.session->helper().id);
    co_return txt("Gemerkt.");
}

Task<Json> notify(Call call) {
    AgentHub::notify(call.session->helper().name, stringArg(call.args, "text").value_or(""));
    co_return txt("Mitteilung gesendet.");
}

}  // namespace kv::Tools::Inline
