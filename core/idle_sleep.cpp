// Putting background tabs to sleep after the user's idle time.
#include <algorithm>
#include <utility>

#include "core/browser.h"
#include "core/store.h"

namespace kv {
namespace {

constexpr const char* playingMediaScript = "[...document.querySelectorAll('video,audio')].some(m => !m.paused)";

// As long as the tools give any page to answer. A page that has not
// answered by then is stuck in a loop or held by its dialog: it plays
// nothing the user could miss, and the engine would hand the answer over
// only when the page lets go, if ever.
constexpr guint answerDeadlineMs = 15000;

struct SleepCheck {
    Browser* browser;
    std::weak_ptr<bool> alive;
    Uuid tabID;
    std::weak_ptr<BrowserTab> tab;
    WebKitWebView* view;  // a reference, so the identity check is exact
    GCancellable* cancellable = g_cancellable_new();
    guint deadline = 0;
    bool over = false;

    ~SleepCheck() {
        g_object_unref(cancellable);
        g_object_unref(view);
    }
};
using CheckPtr = std::shared_ptr<SleepCheck>;

}  // namespace

void Browser::sleepIdleTabs() {
    auto minutes = store_.settings->hibernateMinutes;
    if (minutes < 1) return;
    auto cutoff = Date::now().plusSeconds(-double(minutes) * secondsPerMinute_);
    // Whichever comes first, the page's answer or the deadline, ends the check.
    static constexpr auto conclude = [](const CheckPtr& check, bool playing, bool answered) {
        if (check->over) return;
        check->over = true;
        if (check->deadline) g_source_remove(std::exchange(check->deadline, 0));
        g_cancellable_cancel(check->cancellable);
        auto tab = check->tab.lock();
        // A page that plays nothing still keeps what the user typed into it
        // or would ask about. One that did not answer is stuck: it sleeps.
        if (!playing && answered && tab && tab->webView() == check->view) {
            tab->wouldLoseInput([check](bool loses) {
                if (check->alive.lock()) check->browser->finishSleepCheck(check->tabID, check->tab, check->view, loses);
            });
            return;
        }
        if (check->alive.lock()) check->browser->finishSleepCheck(check->tabID, check->tab, check->view, playing);
    };
    for (const auto& tab : tabs.get()) {
        if (selectedID.get() == tab->id) continue;
        if (tab->agentSessionID.get()) continue;
        auto* view = tab->webView();
        if (!view) continue;
        if (!(tab->lastActive.get() < cutoff)) continue;
        if (webkit_web_view_get_camera_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE ||
            webkit_web_view_get_microphone_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE)
            continue;
        // The page has not answered the last firing's question yet.
        if (!sleepChecks_.insert(tab->id).second) continue;
        CheckPtr check(new SleepCheck{this, alive_, tab->id, tab, WEBKIT_WEB_VIEW(g_object_ref(view))});
        check->deadline = g_timeout_add_full(
            G_PRIORITY_DEFAULT, answerDeadlineMs,
            [](gpointer data) -> gboolean {
                const CheckPtr check = *static_cast<CheckPtr*>(data);
                check->deadline = 0;  // this source ends with the return
                conclude(check, /*playing=*/false, /*answered=*/false);
                return G_SOURCE_REMOVE;
            },
            new CheckPtr(check), [](gpointer data) { delete static_cast<CheckPtr*>(data); });
        webkit_web_view_evaluate_javascript(
            view, playingMediaScript, -1, WebConfig::scriptWorld, nullptr, check->cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<CheckPtr> check(static_cast<CheckPtr*>(data));
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                const bool answered = value != nullptr;
                const bool playing = answered && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
                if (value) g_object_unref(value);
                conclude(*check, playing, answered);
            },
            new CheckPtr(check));
    }
}

void Browser::finishSleepCheck(const Uuid& id, const std::weak_ptr<BrowserTab>& weak, WebKitWebView* view,
                               bool keepAwake) {
    sleepChecks_.erase(id);
    if (keepAwake) return;
    // Much can change while the page answers: only a tab that is still open,
    // in the background, unowned, idle and on the same view goes to sleep.
    auto tab = weak.lock();
    if (!tab || tab->webView() != view) return;
    const auto& list = tabs.get();
    if (std::find(list.begin(), list.end(), tab) == list.end()) return;
    if (selectedID.get() == tab->id || tab->agentSessionID.get()) return;
    auto minutes = store_.settings->hibernateMinutes;
    if (minutes < 1 || !(tab->lastActive.get() < Date::now().plusSeconds(-double(minutes) * secondsPerMinute_))) return;
    tab->sleep();
}

}  // namespace kv
