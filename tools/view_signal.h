// A handler on a signal of a web view for as long as this lives. The view is
// held meanwhile, so the handler can always be taken off again; a view that
// was destroyed meanwhile has dropped it already.
#pragma once

#include <webkit2/webkit2.h>

namespace kv::Tools {

class ViewSignal {
public:
    ViewSignal(WebKitWebView* view, const char* signal, GCallback callback, gpointer data)
        : view_(WEBKIT_WEB_VIEW(g_object_ref(view))), handler_(g_signal_connect(view, signal, callback, data)) {}
    ~ViewSignal() {
        if (g_signal_handler_is_connected(view_, handler_)) g_signal_handler_disconnect(view_, handler_);
        g_object_unref(view_);
    }
    ViewSignal(const ViewSignal&) = delete;
    ViewSignal& operator=(const ViewSignal&) = delete;

    WebKitWebView* view() const { return view_; }

private:
    WebKitWebView* view_;
    gulong handler_;
};

}  // namespace kv::Tools
