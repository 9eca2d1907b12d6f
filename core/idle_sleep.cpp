// Putting background tabs to sleep after the user's idle time.
#include <algorithm>

#include "core/browser.h"
#include "core/store.h"

namespace kv {
namespace {

constexpr const char* playingMediaScript = "[...document.querySelectorAll('video,audio')].some(m => !m.paused)";

struct SleepCheck {
    Browser* browser;
    std::weak_ptr<bool> alive;
    std::weak_ptr<BrowserTab> tab;
    WebKitWebView* view;  // a reference, so the identity check below is exact
};

}  // namespace

void Browser::sleepIdleTabs() {
    auto minutes = store_.settings->hibernateMinutes;
    if (minutes < 1) return;
    auto cutoff = Date::now().plusSeconds(-double(minutes) * 60);
    for (const auto& tab : tabs.get()) {
        if (selectedID.get() == tab->id) continue;
        if (tab->agentSessionID.get()) continue;
        auto* view = tab->webView();
        if (!view) continue;
        if (!(tab->lastActive.get() < cutoff)) continue;
        if (webkit_web_view_get_camera_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE ||
            webkit_web_view_get_microphone_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE)
            continue;
        ++pendingSleepChecks_;
        auto* check = new SleepCheck{this, alive_, tab, WEBKIT_WEB_VIEW(g_object_ref(view))};
        webkit_web_view_evaluate_javascript(
            view, playingMediaScript, -1, WebConfig::scriptWorld, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<SleepCheck> check(static_cast<SleepCheck*>(data));
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                bool playing = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
                if (value) g_object_unref(value);
                if (check->alive.lock()) check->browser->finishSleepCheck(check->tab, check->view, playing);
                g_object_unref(check->view);
            },
            check);
    }
}

void Browser::finishSleepCheck(const std::weak_ptr<BrowserTab>& weak, WebKitWebView* view, bool playing) {
    --pendingSleepChecks_;
    if (playing) return;
    // Much can change while the page answers: only a tab that is still open,
    // in the background, unowned, idle and on the same view goes to sleep.
    auto tab = weak.lock();
    if (!tab || tab->webView() != view) return;
    const auto& list = tabs.get();
    if (std::find(list.begin(), list.end(), tab) == list.end()) return;
    if (selectedID.get() == tab->id || tab->agentSessionID.get()) return;
    auto minutes = store_.settings->hibernateMinutes;
    if (minutes < 1 || !(tab->lastActive.get() < Date::now().plusSeconds(-double(minutes) * 60))) return;
    tab->sleep();
}

}  // namespace kv
