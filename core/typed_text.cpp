#include "core/typed_text.h"

#include <utility>

#include "core/page_question.h"
#include "core/web_config.h"

namespace kv::TypedText {
namespace {

// Text fields: a text area, an input of a kind that takes text, an
// editable element. A field a page script wrote into is not counted unless
// the user typed into it too.
constexpr const char* noteScript = R"JS((() => {
  const typedInto = new Set();
  addEventListener('input', (event) => {
    if (!event.isTrusted) return;
    const field = event.composedPath()[0];
    if (field instanceof Element) typedInto.add(field);
  }, true);
  const textInputs = new Set(['text', 'search', 'email', 'url', 'tel', 'password', 'number']);
  const holdsText = (field) => {
    if (!field.isConnected) return false;
    if (field instanceof HTMLTextAreaElement) return field.value !== field.defaultValue;
    if (field instanceof HTMLInputElement) return textInputs.has(field.type) && field.value !== field.defaultValue;
    return field.isContentEditable && field.textContent.trim() !== '';
  };
  Object.defineProperty(window, 'kalvorineEingetippt', { value: () => [...typedInto].some(holdsText) });
})();)JS";

constexpr const char* askScript = "typeof kalvorineEingetippt === 'function' && kalvorineEingetippt()";

}  // namespace

void install(WebKitUserContentManager* manager) {
    static WebKitUserScript* script =
        webkit_user_script_new_for_world(noteScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WebConfig::scriptWorld, nullptr,
                                         nullptr);
    webkit_user_content_manager_add_script(manager, script);
}

void ask(WebKitWebView* view, std::chrono::milliseconds within, std::function<void(bool)> answer) {
    PageQuestion::ask(view, askScript, within,
                      [answer = std::move(answer)](std::optional<bool> typed) { answer(typed.value_or(false)); });
}

}  // namespace kv::TypedText
