#include "core/page_watch.h"

#include <webkit2/webkit2.h>

#include <set>
#include <utility>

#include "base/json.h"
#include "base/url.h"
#include "core/web_config.h"

namespace kv::PageWatch {
namespace {

// In every frame, from the start of its document: a frame whose host differs
// from the top page's says so once; a click with Ctrl or the middle button on
// a link with a download attribute is reported before the engine asks
// whether to follow it. Listening on the window in the capture phase, from
// before any page script, so the page cannot hide such a click. The same way
// every move of the focus and every input is handed to the program's key
// watch while one is set (`watch` of the window's
// Symbol.for('kalvorine.keyWatch')): where a key it types lands, a page
// cannot hide by stopping those events on their way.
constexpr const char* watchScript = R"JS((() => {
  const keys = { watch: null };
  Object.defineProperty(window, Symbol.for('kalvorine.keyWatch'), { value: keys });
  const hand = (event) => { if (keys.watch) keys.watch(event); };
  window.addEventListener('focusin', hand, true);
  window.addEventListener('input', hand, true);
  const post = (message) => window.webkit.messageHandlers.kalvorineSeite.postMessage(message);
  const hostOf = (origin) => { try { return new URL(origin).hostname; } catch (e) { return ''; } };
  if (window !== window.top) {
    const ancestors = location.ancestorOrigins;
    const top = ancestors && ancestors.length ? hostOf(ancestors[ancestors.length - 1]) : '';
    const own = hostOf(self.origin);
    if (!own || own !== top) post({foreignFrameIn: top});
  }
  const clicked = (event) => {
    if (!event.ctrlKey && event.button !== 1) return;
    const link = event.target instanceof Element ? event.target.closest('a[download][href], area[download][href]') : null;
    if (link) post({downloadLink: link.href});
  };
  window.addEventListener('click', clicked, true);
  window.addEventListener('auxclick', clicked, true);
})();)JS";

struct State {
    std::string downloadClick;
    std::set<std::string> hostsWithForeignFrames;  // "" for a frame whose top host is unknown
};

constexpr const char* stateKey = "kv-page-watch";

State& stateOf(WebKitUserContentManager* manager) {
    auto* state = static_cast<State*>(g_object_get_data(G_OBJECT(manager), stateKey));
    if (!state) {
        state = new State;
        g_object_set_data_full(G_OBJECT(manager), stateKey, state, [](gpointer p) { delete static_cast<State*>(p); });
    }
    return *state;
}

std::string withoutFragment(const std::string& uri) { return uri.substr(0, uri.find('#')); }

void receive(WebKitUserContentManager* manager, const std::string& json) {
    auto message = parseJson(json);
    if (!message || !message->is_object()) return;
    auto& state = stateOf(manager);
    if (auto link = message->find("downloadLink"); link != message->end() && link->is_string())
        state.downloadClick = withoutFragment(link->get<std::string>());
    if (auto top = message->find("foreignFrameIn"); top != message->end() && top->is_string())
        state.hostsWithForeignFrames.insert(comparableHost(top->get<std::string>()));
}

void onScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer) {
    char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
    if (!json) return;
    std::string text = json;
    g_free(json);
    receive(manager, text);
}

}  // namespace

void install(WebKitUserContentManager* manager) {
    static WebKitUserScript* script =
        webkit_user_script_new_for_world(watchScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WebConfig::scriptWorld, nullptr,
                                         nullptr);
    webkit_user_content_manager_add_script(manager, script);
    const std::string signal = std::string("script-message-received::") + handlerName;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(onScriptMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, handlerName,
                                                                         WebConfig::scriptWorld);
}

bool takeDownloadClick(WebKitUserContentManager* manager, const std::string& uri) {
    auto clicked = std::exchange(stateOf(manager).downloadClick, std::string());
    return !clicked.empty() && clicked == withoutFragment(uri);
}

bool hadForeignFrame(WebKitUserContentManager* manager, const std::string& host) {
    const auto& hosts = stateOf(manager).hostsWithForeignFrames;
    return hosts.contains("") || hosts.contains(comparableHost(host));
}

}  // namespace kv::PageWatch
