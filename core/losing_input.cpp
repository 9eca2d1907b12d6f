// What the user would lose by leaving a page: text typed into it, or what
// the page asks about before it is left. Sleeping and quitting check it.
#include <memory>

#include "base/url.h"
#include "core/browser.h"
#include "core/tab.h"
#include "core/typed_text.h"

namespace kv {

void BrowserTab::holdsTypedText(std::function<void(bool)> answer) {
    if (!webView_ || pageGone_) {
        answer(false);
        return;
    }
    TypedText::ask(webView_, std::chrono::seconds(closeAnswerSeconds), std::move(answer));
}

void BrowserTab::wouldLoseInput(std::function<void(bool)> answer) {
    // A page held by its dialog answers nothing until the dialog is answered,
    // and may hold text all the same.
    if (openDialog.get()) {
        answer(true);
        return;
    }
    holdsTypedText([weak = weak_from_this(), answer = std::move(answer)](bool typed) {
        auto tab = weak.lock();
        if (typed || !tab) {
            answer(typed);
            return;
        }
        tab->askToLeave(Leaving::sleep, {}, answer);
    });
}

void BrowserTab::sleepAsking() {
    if (askingToSleep_) return;  // one question at a time
    askingToSleep_ = true;
    // A page held by its dialog answers nothing until the dialog is answered.
    auto then = [weak = weak_from_this()](bool typed) {
        auto tab = weak.lock();
        if (!tab) return;
        tab->askingToSleep_ = false;
        // Much can change while the page answers: a tab the user went to or
        // a helper took does not sleep, so nothing is asked.
        if (!tab->webView() || !tab->browser || tab->browser->selectedID.get() == tab->id ||
            tab->agentSessionID.get())
            return;
        if (!typed) {
            tab->leaveAsking(Leaving::sleep);
            return;
        }
        // The page would not ask about it, or not yet: the window asks the same in its place.
        PageDialog question;
        question.kind = PageDialog::Kind::leave;
        question.leaving = Leaving::sleep;
        const char* uri = webkit_web_view_get_uri(tab->webView());
        auto parts = uri ? parseUrl(uri) : std::nullopt;
        question.title = parts && !parts->host.empty() ? parts->host : "Seite";
        question.message = leaveQuestion;
        question.view = tab->webView();
        auto answer = [weak = tab->weak_from_this()](PageDialogAnswer a) {
            if (auto t = weak.lock(); t && a.confirmed) t->leave(Leaving::sleep);
        };
        if (auto& presenter = dialogPresenter()) presenter(question, answer);
    };
    if (openDialog.get()) then(true);
    else holdsTypedText(std::move(then));
}

void Browser::countTabsLosingInput(std::function<void(int)> answer) {
    struct Count {
        int waiting = 1;  // one for the loop below
        int losing = 0;
        std::function<void(int)> answer;
        void done(bool loses) {
            losing += loses;
            if (--waiting == 0) answer(losing);
        }
    };
    auto count = std::make_shared<Count>();
    count->answer = std::move(answer);
    for (const auto& tab : tabs.get()) {
        if (!tab->webView()) continue;
        ++count->waiting;
        tab->wouldLoseInput([count](bool loses) { count->done(loses); });
    }
    count->done(false);
}

}  // namespace kv
