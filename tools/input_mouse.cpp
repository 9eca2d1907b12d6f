// Mouse and wheel input: moves, clicks, drags and wheel scrolls.
#include <algorithm>
#include <cmath>

#include "tools/input.h"
#include "tools/input_events.h"
#include "tools/key_names.h"

namespace kv::Input {
namespace {

using namespace std::chrono_literals;
using namespace detail;

constexpr auto afterMove = 60ms;
constexpr auto pressHeld = 55ms;
constexpr auto afterRelease = 70ms;
constexpr int dragSteps = 14;
constexpr auto dragStepPause = 25ms;
constexpr auto wheelStepPause = 16ms;
constexpr double wheelStep = 120;
// A longer scroll would take minutes of steps; no page needs more at once.
constexpr double scrollLimit = 100000;

// WebKit scrolls a smooth wheel delta of 1 by the view's height to the power
// 2/3 in pixels, as GTK's scrolled windows do (measured here: 62 px at 500,
// 71 at 600, 90 at 860 pixels high). Each event's distance is cut to whole
// pixels, so half a pixel more is asked for.
double wheelDelta(WebKitWebView* view, int pixels) {
    const double pixelsPerDelta = std::pow(double(gtk_widget_get_allocated_height(GTK_WIDGET(view))), 2.0 / 3.0);
    const double asked = pixels + (pixels > 0 ? 0.5 : pixels < 0 ? -0.5 : 0);
    return asked / pixelsPerDelta;
}

}  // namespace

void move(WebKitWebView* view, PagePoint point) { sendMotion(view, point, 0); }

Task<void> click(WebKitWebView* view, PagePoint point, int count, Modifiers flags) {
    ViewHold hold(view);
    const guint state = modifierState(flags);
    sendMotion(view, point, 0);
    co_await sleepFor(afterMove);
    // The presses of a double click are stamped at their intended distance:
    // on a busy machine the pauses between them stretch, and the engine
    // would count each press as a click of its own.
    const guint32 first = eventTime();
    const guint32 period = guint32((pressHeld + afterRelease).count());
    for (int k = 1; k <= std::max(1, count); ++k) {
        const guint32 pressed = first + guint32(k - 1) * period;
        sendButton(view, GDK_BUTTON_PRESS, point, state, pressed);
        co_await sleepFor(pressHeld);
        sendButton(view, GDK_BUTTON_RELEASE, point, state | GDK_BUTTON1_MASK, pressed + guint32(pressHeld.count()));
        co_await sleepFor(afterRelease);
    }
}

Task<void> drag(WebKitWebView* view, PagePoint from, PagePoint to) {
    // Both ends or nothing: a press without its release would leave the
    // page with a button held down.
    const auto start = usable(from);
    const auto end = usable(to);
    if (!start || !end) co_return;
    ViewHold hold(view);
    sendMotion(view, *start, 0);
    sendButton(view, GDK_BUTTON_PRESS, *start, 0);
    for (int i = 1; i <= dragSteps; ++i) {
        const double t = double(i) / dragSteps;
        const PagePoint p = i == dragSteps ? *end
                                           : PagePoint{start->x + (end->x - start->x) * t, start->y + (end->y - start->y) * t};
        sendMotion(view, p, GDK_BUTTON1_MASK);
        co_await sleepFor(dragStepPause);
    }
    sendButton(view, GDK_BUTTON_RELEASE, *end, GDK_BUTTON1_MASK);
}

Task<void> scroll(WebKitWebView* view, PagePoint at, double dy) {
    if (!ready(view) || !usable(at) || !std::isfinite(dy)) co_return;
    ViewHold hold(view);
    dy = std::clamp(dy, -scrollLimit, scrollLimit);
    const long steps = std::max(1L, long(std::abs(dy) / wheelStep));
    // Whole pixels per step, the remainder spread over the steps, so that the
    // steps add up to the distance: cut alike, a long scroll fell short by up
    // to a pixel a step.
    long sent = 0;
    for (long i = 1; i <= steps; ++i) {
        const long upTo = std::lround(dy * double(i) / double(steps));
        sendScroll(view, at, wheelDelta(view, int(upTo - sent)));  // positive: toward the end of the page
        sent = upTo;
        co_await sleepFor(wheelStepPause);
    }
}

}  // namespace kv::Input
