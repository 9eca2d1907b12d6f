// Putting background tabs to sleep after the user's idle time.
#include <algorithm>
#include <optional>
#include <utility>

#include "core/browser.h"
#include "core/page_question.h"
#include "core/store.h"

namespace kv {
namespace {

constexpr const char* playingMediaScript = "[...document.querySelectorAll('video,audio')].some(m => !m.paused)";

// As long as the tools give any page to answer. A page that has not
// answered by then is stuck in a loop or held by its dialog: it plays
// nothing the user could miss, and the engine would hand the answer over
// only when the page lets go, if ever.
constexpr std::chrono::milliseconds answerDeadline{15000};

struct SleepCheck {
    Browser* browser;
    std::weak_ptr<bool> alive;
    Uuid tabID;
    std::weak_ptr<BrowserTab> tab;
    WebKitWebView* view;  // a reference, so the identity check is exact

    ~SleepCheck() { g_object_unref(view); }
};
using CheckPtr = std::shared_ptr<SleepCheck>;

}  // namespace

void Browser::sleepIdleTabs() {
    auto minutes = store_.settings->hibernateMinutes;
    if (minutes < 1) return;
    auto cutoff = Date::now().plusSeconds(-double(minutes) * secondsPerMinute_);
    // The page's answer: whether it plays something, or nothing when it did
    // not answer in time.
    static constexpr auto conclude = [](const CheckPtr& check, std::optional<bool> playing) {
        auto tab = check->tab.lock();
        // A page that plays nothing still keeps what the user typed into it
        // or would ask about. One that did not answer is stuck: it sleeps.
        if (playing == false && tab && tab->webView() == check->view) {
            tab->wouldLoseInput([check](bool loses) {
                if (check->alive.lock()) check->browser->finishSleepCheck(check->tabID, check->tab, check->view, loses);
            });
            return;
        }
        if (check->alive.lock())
            check->browser->finishSleepCheck(check->tabID, check->tab, check->view, playing.value_or(false));
    };
    for (const auto& tab : tabs.get()) {
        if (selectedID.get() == tab->id) continue;
        if (tab->agentSessionID.get()) continue;
        auto* view = tab->webView();
        // A page held by its dialog answers nothing and may hold typed text.
        if (!view || tab->openDialog.get()) continue;
        if (!(tab->lastActive.get() < cutoff)) continue;
        if (webkit_web_view_get_camera_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE ||
            webkit_web_view_get_microphone_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE)
            continue;
        // The page has not answered the last firing's question yet.
        if (!sleepChecks_.insert(tab->id).second) continue;
        CheckPtr check(new SleepCheck{this, alive_, tab->id, tab, WEBKIT_WEB_VIEW(g_object_ref(view))});
        PageQuestion::ask(view, playingMediaScript, answerDeadline,
                          [check](std::optional<bool> playing) { conclude(check, playing); });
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
