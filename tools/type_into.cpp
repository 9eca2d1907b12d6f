#include "tools/type_into.h"

#include <charconv>
#include <chrono>

#include "base/text.h"
#include "core/tab.h"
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

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;

constexpr auto afterClick = 120ms;
constexpr int perCharacterMs = 18;
constexpr auto keyPoll = 5ms;
constexpr auto keyLimit = 1s;

using Clock = std::chrono::steady_clock;

constexpr const char* paymentRefusal =
    "Das ist ein Zahlungsfeld (Karte/IBAN/CVC). Zahlungsdaten trägt nur der Nutzer selbst ein – halte an und frag "
    "ihn.";

// Clicks the field numbered n with the helper's pointer shown on it; answers
// the field's label in quotation marks.
Task<std::string> clickField(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, std::int64_t n) {
    Json args{{"element", n}};
    const Target field = co_await point(std::move(args), tab, std::string());
    co_await showPointer(tab, view, field.point);
    tab->agentClicks.set(tab->agentClicks.get() + 1);
    co_await Input::click(view, field.point, 1, 0);
    co_await sleepFor(afterClick);
    co_return "„" + field.label + "“";
}

// The keys the page has taken so far; nothing when the page cannot say.
Task<std::optional<std::int64_t>> keysTaken(std::shared_ptr<BrowserTab> tab) {
    const std::string answer = co_await js(std::move(tab), JS::keyCount());
    std::int64_t n = 0;
    auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), n);
    if (error != std::errc() || end != answer.data() + answer.size()) co_return std::nullopt;
    co_return n;
}

// Whether the page has taken wanted keys within the limit. The engine
// hands the page one key at a time, each once the page has handled the one
// before, while a page script overtakes them all.
Task<bool> keysArrived(std::shared_ptr<BrowserTab> tab, std::int64_t wanted) {
    const auto until = Clock::now() + keyLimit;
    for (;;) {
        const auto taken = co_await keysTaken(tab);
        if (!taken) co_return false;
        if (*taken >= wanted) co_return true;
        if (Clock::now() >= until) co_return false;
        co_await sleepFor(keyPoll);
    }
}

// The error once the page was left before typing was done.
std::string pageLeft(std::size_t typed, std::size_t total) {
    return "Die Seite hat gewechselt – Eintippen nach " + std::to_string(typed) + " von " + std::to_string(total) +
           " Zeichen abgebrochen.";
}

// The note once every key had reached the page and the page left after.
constexpr const char* leftAfter = " (danach hat die Seite gewechselt – nicht nachgeprüft)";

// Types the text key by key while the page typing began on stays: before
// each key, no navigation has started and the address is on the same
// origin, and the page has taken the key before, so that no key waits in
// the engine to reach the next page. A page that does not report its keys
// (it keeps them from the window) is typed at the fixed pace only.
Task<void> typeKeys(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, const std::string& text,
                    std::optional<std::int64_t> taken, const NavigationWatch& watch) {
    const auto characters = graphemes(text);
    std::size_t typed = 0;
    for (const auto& character : characters) {
        if (watch.left()) throw ToolError(pageLeft(typed, characters.size()));
        co_await Input::type(view, character, perCharacterMs);
        ++typed;
        bool replaced = false;
        try {
            if (taken && !co_await keysArrived(tab, *taken + std::int64_t(typed))) taken.reset();
        } catch (const PageReplaced&) {
            replaced = true;  // the page was replaced while it was asked
        }
        if (replaced && typed < characters.size()) throw ToolError(pageLeft(typed, characters.size()));
        if (replaced) co_return;
    }
}

// The note on how the text went in: nothing when the field holds it (an
// empty text counts as held), else what the script fallback reports. The
// field is read, and the fallback writes, only on the page typing began on.
Task<std::string> confirm(std::shared_ptr<BrowserTab> tab, std::int64_t n, const std::string& text, bool clear,
                          const NavigationWatch& watch) {
    if (watch.left()) co_return leftAfter;
    std::string held, answer;
    bool replaced = false;
    try {
        held = co_await js(tab, JS::value(n));
        if (held.find(text) == std::string::npos && !watch.left())
            answer = co_await js(tab, JS::type(n, text, clear, false));
    } catch (const PageReplaced&) {
        replaced = true;
    }
    if (held.find(text) != std::string::npos) co_return "";
    if (replaced || watch.left()) co_return leftAfter;
    if (answer.starts_with("FEHLER")) co_return " (Tippen kam nicht an: " + answer + ")";
    co_return " (Tastendrücke kamen nicht an – Text per Skript eingesetzt)";
}

}  // namespace

Task<std::string> typeInto(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, std::optional<std::int64_t> element,
                           std::string text, bool clear, bool submit) {
    // The view outlives the call even when its tab drops it meanwhile.
    const Input::detail::ViewHold hold(view);
    // From here on no key, no script fill and no Enter follows the page
    // when it leaves.
    const NavigationWatch watch(view);
    if (co_await js(tab, JS::isPayment(element)) == "true") throw ToolError(paymentRefusal);

    std::string label = "das fokussierte Feld";
    std::string note;
    if (!element) {
        co_await typeKeys(tab, view, text, co_await keysTaken(tab), watch);
        if (watch.left()) note = leftAfter;
    } else {
        label = co_await clickField(tab, view, *element);
        auto taken = co_await keysTaken(tab);
        if (clear && !(co_await js(tab, JS::value(*element))).empty()) {
            if (watch.left()) throw ToolError(pageLeft(0, graphemeCount(text)));
            co_await Input::press(view, "cmd+a");  // an editing command, not a key
            co_await Input::press(view, "backspace");
            if (taken && !co_await keysArrived(tab, *taken + 1)) taken.reset();
            if (taken) *taken += 1;
        }
        co_await typeKeys(tab, view, text, taken, watch);
        note = co_await confirm(tab, *element, text, clear, watch);
    }

    // Enter only on the page the text went to.
    bool entered = false;
    if (submit && !watch.left()) {
        co_await Input::press(view, "enter");
        co_await settle(tab, true);
        entered = true;
    } else if (submit && note.empty()) {
        note = leftAfter;
    }
    co_return "Getippt in " + label + note + (entered ? " und Enter gedrückt" : submit ? " – Enter nicht gedrückt" : "");
}

}  // namespace kv::Tools
