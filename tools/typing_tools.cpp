/*
 * Reads the arguments of the two typing tools and hands the text to typeInto, which does the work
 * in the page. Both take the tab's view once and hold it for the whole call, because every
 * co_await lets the tab change meanwhile. The report lines then become the result, either as plain
 * text or through actionResult.
 */
#include "tools/typing_tools.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/agent_pointer.h"
#include "tools/element_target.h"
#include "tools/input.h"
#include "tools/input_events.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/tool_args.h"
#include "tools/type_into.h"

namespace kv::Tools {
namespace {

// The entries of "fields" when every one of them is an object; otherwise
// the list counts as missing.
std::vector<Json> fieldEntries(const Json& args) {
    auto it = args.find("fields");
    if (it == args.end() || !it->is_array()) return {};
    // One entry that is not an object rejects the whole list, so a malformed call fills no field
    // instead of some of them.
    if (!std::all_of(it->begin(), it->end(), [](const Json& e) { return e.is_object(); })) return {};
    return std::vector<Json>(it->begin(), it->end());
}

// Clicks the element that sends the form and waits for the page.
Task<std::string> send(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, std::int64_t n) {
    Json args{{"element", n}};
    const Target button = co_await point(std::move(args), tab, std::string());
    co_await showPointer(tab, view, button.point);
    // Counted before the click goes out, so the count already includes it when the page reacts.
    tab->agentClicks.set(tab->agentClicks.get() + 1);
    co_await Input::click(view, button.point, 1, 0);
    co_await settle(tab, true);
    co_return "Abgeschickt über „" + button.label + "“";
}

}  // namespace

Task<Json> type(Call call, std::shared_ptr<BrowserTab> tab) {
    WebKitWebView* view = liveView(*tab);
    const Input::detail::ViewHold hold(view);
    const auto element = elementArg(call.args, "element");
    std::string text = stringArg(call.args, "text").value_or("");
    // Clearing is the default: without the argument the new text replaces what the field holds.
    const bool clear = boolArg(call.args, "clear").value_or(true);
    const bool submit = boolArg(call.args, "submit").value_or(false);
    std::string line = co_await typeInto(tab, view, element, std::move(text), clear, submit);
    // Without submit the report line is the whole result and the look flag plays no part.
    if (!submit) co_return txt(line);
    co_return co_await actionResult(std::move(call), std::move(tab), std::move(line));
}

Task<Json> fillForm(Call call, std::shared_ptr<BrowserTab> tab) {
    WebKitWebView* view = liveView(*tab);
    const Input::detail::ViewHold hold(view);
    std::string lines;
    auto add = [&lines](const std::string& line) { lines += (lines.empty() ? "" : "\n") + line; };

    // Fields are filled in list order. A ToolError from typeInto ends the call, so later fields
    // and the sending click are not reached, while fields already filled stay filled.
    for (const Json& entry : fieldEntries(call.args)) {
        const auto element = elementArg(entry, "element");
        // An entry without an element is skipped, because typeInto would otherwise type into
        // whichever field has the focus.
        if (!element) continue;
        std::string text = stringArg(entry, "text").value_or("");
        const std::string line = co_await typeInto(tab, view, element, std::move(text), true, false);
        add(line);
    }
    // Sending comes after every field, and only when an element is named for it; no Enter is
    // pressed here.
    if (const auto button = elementArg(call.args, "submit_element")) {
        const std::string line = co_await send(tab, view, *button);
        add(line);
    }

    // The look comes whatever the call's look flag says.
    call.look = true;
    co_return co_await actionResult(std::move(call), std::move(tab), std::move(lines));
}

}  // namespace kv::Tools
