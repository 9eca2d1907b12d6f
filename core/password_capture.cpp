/*
 * Turns a login typed into a page into an offer to save it. The injected script posts on a submit
 * or a button click, onScriptMessage passes the message on as JSON text, and receive() checks it,
 * finds the tab it fits and starts a task that compares it with the store. That task sets the save
 * prompt of the tab's window only when the login is new or its password differs. The shared object
 * has to exist before a view's content manager is set up, because its constructor registers the
 * step that installs script and handler.
 */
#include "core/password_capture.h"

#include <webkit2/webkit2.h>

#include "base/json.h"
#include "base/text.h"
#include "base/url.h"
#include "core/browser.h"
#include "core/passwords.h"
#include "core/web_config.h"

namespace kv {
namespace {

// Watches submissions and clicks on buttons; posts the filled password field
// and the nearest filled user-name field before it.
constexpr const char* captureScript = R"JS((() => {
  const userFields = 'input[autocomplete=username],input[type=email],input[type=text],input[type=tel],input:not([type])';
  const capture = (form) => {
    const root = form || document;
    const field = Array.from(root.querySelectorAll('input[type=password]')).find((p) => p.value !== '');
    if (!field) return;
    const scope = field.form || document;
    const before = Array.from(scope.querySelectorAll(userFields)).filter((e) =>
      e.value !== '' && (e.compareDocumentPosition(field) & Node.DOCUMENT_POSITION_FOLLOWING));
    const user = before.length ? before[before.length - 1].value : '';
    window.webkit.messageHandlers.kalvorinePasswort.postMessage({host: location.hostname, user, pass: field.value});
  };
  document.addEventListener('submit', (event) => capture(event.target), true);
  document.addEventListener('click', (event) => {
    const button = event.target instanceof Element ? event.target.closest('button,input[type=submit]') : null;
    if (button) capture(button.form || null);
  }, true);
})();)JS";

void onScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result, PasswordCapture* self) {
    char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
    if (!json) return;
    std::string text = json;
    g_free(json);
    self->receive(manager, text);
}

}  // namespace

// Never deleted: the setup step and the signal handlers keep a raw pointer to it.
PasswordCapture& PasswordCapture::shared() {
    static PasswordCapture* capture = new PasswordCapture();
    return *capture;
}

PasswordCapture::PasswordCapture() {
    WebConfig::addContentSetup([this](WebKitUserContentManager* manager, bool isPrivate) {
        if (!isPrivate) install(manager);
    });
}

const std::string& PasswordCapture::script() {
    static const std::string source = captureScript;
    return source;
}

// Connects the signal before registering the handler, so no message can arrive without a listener.
// The name behind "::" must equal the one the script posts to, and script and handler must be in
// the same script world, or the script finds no handler to post to.
void PasswordCapture::install(WebKitUserContentManager* manager) {
    static WebKitUserScript* userScript =
        webkit_user_script_new_for_world(script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, WebConfig::scriptWorld, nullptr,
                                         nullptr);
    webkit_user_content_manager_add_script(manager, userScript);
    const std::string signal = std::string("script-message-received::") + handlerName;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, handlerName,
                                                                         WebConfig::scriptWorld);
}

void PasswordCapture::receive(WebKitUserContentManager* manager, const std::string& json) {
    auto body = parseJson(json);
    if (!body || !body->is_object()) return;
    auto host = body->find("host");
    auto pass = body->find("pass");
    auto user = body->find("user");
    if (host == body->end() || !host->is_string()) return;
    if (pass == body->end() || !pass->is_string() || pass->get<std::string>().empty()) return;
    // A missing user name does not stop the capture; the login then has an empty one.
    const std::string username = user != body->end() && user->is_string() ? user->get<std::string>() : "";
    const std::string password = pass->get<std::string>();
    const std::string pageHost = comparableHost(host->get<std::string>());

    // Taken only from a normal tab of this content manager whose current
    // address is on the posted host.
    Browser& window = browser ? *browser : Browser::shared();
    // Weak, so that waiting for the keyring does not keep a closed tab alive.
    std::weak_ptr<BrowserTab> source;
    for (const auto& tab : window.tabs.get()) {
        WebKitWebView* view = tab->webView();
        if (!view || tab->isPrivate || webkit_web_view_get_user_content_manager(view) != manager) continue;
        const char* uri = webkit_web_view_get_uri(view);
        if (uri && comparableHost(urlHost(uri)) == pageHost) {
            source = tab;
            break;
        }
    }
    // If the tab has moved on, the login is dropped: a post from shop.example finds no source once
    // the tab shows other.example.
    if (source.expired()) return;

    Passwords& store = passwords ? *passwords : Passwords::shared();
    const std::string key = Passwords::normalize(host->get<std::string>());
    spawn([&store, source, prompt = SavePrompt{key, username, password}]() -> Task<void> {
        // Right after start the stored logins may not have been read yet.
        co_await store.loaded();
        std::optional<PasswordEntry> stored;
        for (const auto& e : store.entries.get()) {
            if (e.host == prompt.host && e.username == prompt.username) {
                stored = e;
                break;
            }
        }
        if (stored) {
            // A stored password that cannot be read comes back as nullopt, which equals no string,
            // so the prompt still appears.
            auto current = co_await store.password(*stored);
            if (current == prompt.password) co_return;  // stored already, nothing changed
        }
        // The tab may have been closed during the waits above; then nobody is asked.
        auto tab = source.lock();
        if (tab && tab->browser) tab->browser->savePrompt.set(prompt);
    });
}

}  // namespace kv
