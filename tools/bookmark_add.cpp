#include "tools/bookmark_add.h"

#include "core/store.h"
#include "core/tab.h"
#include "core/typed_passwords.h"
#include "mcp/tool_results.h"

namespace kv::Tools {

Task<Json> bookmarkAdd(Call, std::shared_ptr<BrowserTab> tab) {
    const auto& url = tab->url.get();
    // The store keeps no bookmark without an address; saying it was set
    // would be untrue.
    if (!url) throw ToolError("Dieser Tab hat keine Adresse – kein Lesezeichen gesetzt.");
    auto& store = Store::shared();
    // Adding never removes: a page bookmarked already stays so.
    if (!store.isBookmarked(url)) store.toggleBookmark(url, tab->title.get());
    co_return txt("Lesezeichen gesetzt: " + TypedPasswords::redactTitle(tab->displayTitle()));
}

}  // namespace kv::Tools
