#include "core/page_clock.h"

#include <webkit2/webkit2.h>

#include <string>

namespace kv::PageClock {

void install(WebKitUserContentManager* manager) {
    // Runs at the start of every top-level document, before any script of
    // the page; a property that cannot be redefined stays the program's.
    static WebKitUserScript* script = [] {
        const std::string source = std::string("try { Object.defineProperty(window, \"") + globalName +
                                   "\", { value: Date.now.bind(Date) }); } catch (e) {}";
        return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    }();
    webkit_user_content_manager_add_script(manager, script);
}

}  // namespace kv::PageClock
