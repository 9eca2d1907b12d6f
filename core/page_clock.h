// A clock in the page's own world that the page cannot change. Code the
// program runs in the page's world (run_js) must give up once the tool no
// longer waits for it, and a page can redefine Date and everything else it
// can reach; this clock is fixed before the page's first script runs.
#pragma once

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace kv::PageClock {

// The name of the page's global that answers Date.now() as it was before the
// page ran: a function, neither writable nor configurable.
inline constexpr const char* globalName = "__kalvorineUhr";

// Adds the script that fixes the clock to the content manager of a new view.
void install(WebKitUserContentManager* manager);

}  // namespace kv::PageClock
