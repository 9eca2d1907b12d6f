/*
 * Looks for text in the page with a script, then shows the pointer at the first hit and reports
 * the number of hits with the hit's context. The script's answer comes from the page, so its
 * numbers are checked and bounded before they become a point in the view.
 */
#include "tools/find_text_tool.h"

#include <algorithm>
#include <cmath>

#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/agent_pointer.h"
#include "tools/js.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/script_runner.h"
#include "tools/tool_args.h"
#include "tools/view_size.h"

namespace kv::Tools {
namespace {

// A finite number of the answer, kept within any view's reach; else 0.
double numberIn(const Json& answer, const char* key) {
    // The finite test comes before the clamp because std::clamp would let a NaN through.
    const double v = numberArg(answer, key).value_or(0);
    return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0;
}

// View points per CSS pixel.
double scaleOf(const Json& answer, WebKitWebView* view) {
    const double vw = numberArg(answer, "vw").value_or(1);
    const auto size = viewSize(view);
    if (!size || !std::isfinite(vw) || vw <= 0) return 1;
    // A view 1200 points wide that shows 800 CSS pixels gives 1.5.
    const double scale = size->width / vw;
    return std::isfinite(scale) ? scale : 1;
}

}  // namespace

Task<Json> findText(Call call, std::shared_ptr<BrowserTab> tab) {
    liveView(*tab);
    const std::string text = stringArg(call.args, "text").value_or("");
    const Json answer = co_await json(tab, JS::findText(text));

    // An answer without a whole number of hits counts as no hit.
    const auto hits = integerArg(answer, "hits");
    if (!hits || *hits <= 0) co_return txt("Nicht gefunden.");

    // The view as it is now: the tab may have been closed meanwhile.
    WebKitWebView* view = liveView(*tab);
    const double scale = scaleOf(answer, view);
    // The middle of the hit's box, scaled last: x = 100 and w = 40 at scale 1.5 give (100 + 20) *
    // 1.5 = 180.
    const PagePoint centre{(numberIn(answer, "x") + numberIn(answer, "w") * 0.5) * scale,
                           (numberIn(answer, "y") + numberIn(answer, "h") * 0.5) * scale};
    co_await showPointer(tab, view, centre);

    std::string found = std::to_string(*hits) + " Treffer, erster markiert: „" +
                        stringArg(answer, "context").value_or("") + "“";
    co_return co_await actionResult(std::move(call), std::move(tab), std::move(found));
}

}  // namespace kv::Tools
