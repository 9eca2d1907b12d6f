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
#include "tools/page_tools.h"
#include "tools/script_runner.h"

namespace kv::Tools {
namespace {

using namespace std::chrono_literals;

constexpr auto afterClick = 120ms;
constexpr int perCharacterMs = 18;
constexpr auto keyPoll = 20ms;
constexpr auto keyQuiet = 1s;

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

// The engine hands the page one key at a time, each once the page has
// handled the one before, while a page script overtakes them all: the field
// is read back only once the page has taken every key, or when no key has
// arrived for a while (a page may keep keys from the window).
Task<void> keysArrived(std::shared_ptr<BrowserTab> tab, std::int64_t wanted) {
    std::optional<std::int64_t> last;
    auto progress = Clock::now();
    while (Clock::now() - progress < keyQuiet) {
        const auto taken = co_await keysTaken(tab);
        if (!taken || *taken >= wanted) co_return;
        if (taken != last) {
            last = taken;
            progress = Clock::now();
        }
        co_await sleepFor(keyPoll);
    }
}

// The note on how the text went in: nothing when the field holds it (an
// empty text counts as held), else what the script fallback reports.
Task<std::string> confirm(std::shared_ptr<BrowserTab> tab, std::int64_t n, const std::string& text, bool clear) {
    if ((co_await js(tab, JS::value(n))).find(text) != std::string::npos) co_return "";
    const std::string answer = co_await js(tab, JS::type(n, text, clear, false));
    if (answer.starts_with("FEHLER")) co_return " (Tippen kam nicht an: " + answer + ")";
    co_return " (Tastendrücke kamen nicht an – Text per Skript eingesetzt)";
}

}  // namespace

Task<std::string> typeInto(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, std::optional<std::int64_t> element,
                           std::string text, bool clear, bool submit) {
    // The view outlives the call even when its tab drops it meanwhile.
    const Input::detail::ViewHold hold(view);
    if (co_await js(tab, JS::isPayment(element)) == "true") throw ToolError(paymentRefusal);

    std::string label = "das fokussierte Feld";
    std::string note;
    if (!element) {
        co_await Input::type(view, text, perCharacterMs);
    } else {
        label = co_await clickField(tab, view, *element);
        const auto before = co_await keysTaken(tab);
        std::int64_t keys = std::int64_t(graphemeCount(text));
        if (clear && !(co_await js(tab, JS::value(*element))).empty()) {
            co_await Input::press(view, "cmd+a");  // an editing command, not a key
            co_await Input::press(view, "backspace");
            keys += 1;
        }
        co_await Input::type(view, text, perCharacterMs);
        if (before) co_await keysArrived(tab, *before + keys);
        note = co_await confirm(tab, *element, text, clear);
    }

    if (submit) {
        co_await Input::press(view, "enter");
        co_await settle(tab, true);
    }
    co_return "Getippt in " + label + note + (submit ? " und Enter gedrückt" : "");
}

}  // namespace kv::Tools
