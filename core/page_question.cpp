/*
 * Asks a page a yes-or-no question by script and gives the caller one answer, racing the script's
 * result against a timer. Both callbacks share one Question, each through its own heap-allocated
 * shared_ptr, and whichever runs first calls conclude, which disarms the other. The caller gets
 * std::nullopt when the deadline passes or the evaluation fails.
 */
#include "core/page_question.h"

#include <memory>
#include <utility>

#include "core/web_config.h"

namespace kv::PageQuestion {
namespace {

// Whichever comes first, the page's answer or the deadline, ends it.
struct Question {
    std::function<void(std::optional<bool>)> answer;
    GCancellable* cancellable = g_cancellable_new();
    guint deadline = 0;
    ~Question() { g_object_unref(cancellable); }
    void conclude(std::optional<bool> given) {
        // After a timeout the cancelled evaluation still calls back and ends here, because the
        // answer was already given.
        if (!answer) return;
        if (deadline) g_source_remove(std::exchange(deadline, 0u));
        g_cancellable_cancel(cancellable);
        std::exchange(answer, nullptr)(given);
    }
};
using QuestionPtr = std::shared_ptr<Question>;

}  // namespace

void ask(WebKitWebView* view, const char* script, std::chrono::milliseconds within,
         std::function<void(std::optional<bool>)> answer) {
    auto question = std::make_shared<Question>();
    question->answer = std::move(answer);
    question->deadline = g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(within.count()),
        [](gpointer data) -> gboolean {
            const QuestionPtr question = *static_cast<QuestionPtr*>(data);
            question->deadline = 0;  // this source ends with the return
            question->conclude(std::nullopt);
            return G_SOURCE_REMOVE;
        },
        new QuestionPtr(question), [](gpointer data) { delete static_cast<QuestionPtr*>(data); });
    webkit_web_view_evaluate_javascript(
        view, script, -1, WebConfig::scriptWorld, nullptr, question->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<QuestionPtr> question(static_cast<QuestionPtr*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            std::optional<bool> given;
            // A result that is not a boolean, such as 1 or a string, counts as false; only a
            // failed evaluation leaves this empty.
            if (value) given = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
            if (value) g_object_unref(value);
            (*question)->conclude(given);
        },
        new QuestionPtr(question));
}

}  // namespace kv::PageQuestion
