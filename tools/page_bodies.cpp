// The page bodies of the browser tools that work in a tab.
//
// The bodies are built tool by tool; until one exists, its tool answers that
// it is not available yet, after its tab has been targeted and claimed like
// every other page tool's.
#include <array>
#include <string_view>

#include "core/tab.h"
#include "mcp/tool_results.h"
#include "tools/bookmark_add.h"
#include "tools/extraction_tools.h"
#include "tools/file_tools.h"
#include "tools/find_text_tool.h"
#include "tools/key_tools.h"
#include "tools/login_tools.h"
#include "tools/navigation_tools.h"
#include "tools/option_tool.h"
#include "tools/page_tools.h"
#include "tools/password_tools.h"
#include "tools/pdf_tool.h"
#include "tools/pointer_tools.h"
#include "tools/read_page_tool.h"
#include "tools/scroll_tool.h"
#include "tools/typing_tools.h"
#include "tools/wait_for_tool.h"

namespace kv::Tools {
namespace {

using PageBody = Task<Json> (*)(Call, std::shared_ptr<BrowserTab>);

struct PageRoute {
    std::string_view name;
    PageBody body;
};

Task<Json> lookBody(Call, std::shared_ptr<BrowserTab> tab) {
    co_return co_await look(std::move(tab));
}

// bookmarks and passwords_list arrive here only for adding and for the
// tab's own site.
constexpr std::array pageRoutes{
    PageRoute{"look", lookBody},
    PageRoute{"screenshot", lookBody},
    PageRoute{"read_page", readPage},
    PageRoute{"save_pdf", savePdf},
    PageRoute{"bookmarks", bookmarkAdd},
    PageRoute{"passwords_list", passwordsListHere},
    PageRoute{"password_create", passwordCreate},
    PageRoute{"password_save", passwordSave},
    PageRoute{"download", download},
    PageRoute{"select_option", selectOption},
    PageRoute{"type", type},
    PageRoute{"fill_form", fillForm},
    PageRoute{"find_text", findText},
    PageRoute{"wait_for", waitFor},
    PageRoute{"get_links", getLinks},
    PageRoute{"get_tables", getTables},
    PageRoute{"run_js", runJs},
    PageRoute{"upload_file", uploadFile},
    PageRoute{"login_fill", loginFill},
    PageRoute{"password_fill", passwordFill},
    PageRoute{"tab_switch", tabSwitch},
    PageRoute{"tab_close", tabClose},
    PageRoute{"history", history},
    PageRoute{"press_key", pressKey},
    PageRoute{"click", click},
    PageRoute{"hover", hover},
    PageRoute{"drag", drag},
    PageRoute{"scroll", scroll},
};

}  // namespace

Task<Json> runPageBody(Call call, std::shared_ptr<BrowserTab> tab) {
    for (const auto& route : pageRoutes)
        if (route.name == call.name) co_return co_await route.body(std::move(call), std::move(tab));
    throw ToolError(notAvailable);
}

}  // namespace kv::Tools
