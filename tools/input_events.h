// The single events that the input operations hand to a web view, and what
// they share: whether the view can take events at all, which points may go
// into an event, and a hold on the view across pauses.
#pragma once

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>

#include "base/task.h"
#include "core/tab.h"

namespace kv::Input::detail {

// Farther than any screen reaches; a coordinate beyond it is clamped.
constexpr double pointLimit = 100000;

// Realized and allocated: a view that is neither gets no event (the engine
// would place it against a size of zero).
bool ready(WebKitWebView* view);

// The point as it may go into an event: nothing when a coordinate is not a
// finite number, else each coordinate clamped to ±pointLimit.
std::optional<PagePoint> usable(PagePoint point);

// Each sends one event when the view is ready and the point usable.
void sendMotion(WebKitWebView* view, PagePoint point, guint state);
// A button event carries the time given (monotonic milliseconds) or, without
// one, the time it is sent: the engine counts clicks by these times.
void sendButton(WebKitWebView* view, GdkEventType type, PagePoint point, guint state,
                std::optional<guint32> time = std::nullopt);
// Monotonic milliseconds, the time base of the events.
guint32 eventTime();
void sendScroll(WebKitWebView* view, PagePoint point, double deltaY);
void sendKey(WebKitWebView* view, GdkEventType type, guint keyval, guint state);

// A reference on the view for the length of an operation, so that a tab
// falling asleep during a pause leaves an unrealized view, not a freed one.
class ViewHold {
public:
    explicit ViewHold(WebKitWebView* view) : view_(WEBKIT_WEB_VIEW(g_object_ref(view))) {}
    ~ViewHold() { g_object_unref(view_); }
    ViewHold(const ViewHold&) = delete;
    ViewHold& operator=(const ViewHold&) = delete;

private:
    WebKitWebView* view_;
};

}  // namespace kv::Input::detail
