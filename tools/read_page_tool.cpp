/*
 * Runs the snapshot script in the tab, parses its answer into a PageSnapshot and joins that into
 * one text answer: a header, then the element lines, then the page's text unless only elements
 * were asked for.
 */
#include "tools/read_page_tool.h"

#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/js.h"
#include "tools/script_runner.h"
#include "tools/snapshot.h"
#include "tools/tool_args.h"

namespace kv::Tools {

Task<Json> readPage(Call call, std::shared_ptr<BrowserTab> tab) {
    const bool onlyElements = boolArg(call.args, "only_elements").value_or(false);
    // With only_elements the budget is 0 and max_chars is not even looked at.
    const std::int64_t budget = onlyElements ? 0 : integerArg(call.args, "max_chars").value_or(12000);
    auto page = PageSnapshot::from(co_await json(tab, JS::snapshot(budget)));

    std::string text = "Titel: " + page.title + "\nAdresse: " + page.url + "\nTab: " + tab->shortId() +
                       "\nScrollposition: " + page.scroll + "\n\n## Elemente";
    for (const auto& line : page.elements) text += "\n" + line;
    if (!onlyElements) {
        text += "\n\n## Text\n";
        text += page.text;
    }
    co_return txt(std::move(text));
}

}  // namespace kv::Tools
