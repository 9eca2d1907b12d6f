#include "core/typed_text.h"

#include <memory>
#include <utility>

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

struct Question {
    std::function<void(bool)> answer;
    GCancellable* cancellable = g_cancellable_new();
    guint deadline = 0;
    ~Question() { g_object_unref(cancellable); }
    void conclude(bool typed) {
        if (!answer) return;
        if (deadline) g_source_remove(std::exchange(deadline, 0u));
        g_cancellable_cancel(cancellable);
        std::exchange(answer, nullptr)(typed);
    }
};
using QuestionPtr = std::shared_ptr<Question>;

}  // namespace

void install(WebKitUserContentManager* manager) {
    static WebKitUserScript* script =
        webkit_user_script_new_for_world(noteScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WebConfig::scriptWorld, nullptr,
                                         nullptr);
    webkit_user_content_manager_add_script(manager, script);
}

void ask(WebKitWebView* view, std::chrono::milliseconds within, std::function<void(bool)> answer) {
    auto question = std::make_shared<Question>();
    question->answer = std::move(answer);
    question->deadline = g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(within.count()),
        [](gpointer data) -> gboolean {
            const QuestionPtr question = *static_cast<QuestionPtr*>(data);
            question->deadline = 0;  // this source ends with the return
            question->conclude(false);
            return G_SOURCE_REMOVE;
        },
        new QuestionPtr(question), [](gpointer data) { delete static_cast<QuestionPtr*>(data); });
    webkit_web_view_evaluate_javascript(
        view, askScript, -1, WebConfig::scriptWorld, nullptr, question->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<QuestionPtr> question(static_cast<QuestionPtr*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            const bool typed = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
            if (value) g_object_unref(value);
            (*question)->conclude(typed);
        },
        new QuestionPtr(question));
}

}  // namespace kv::TypedText
