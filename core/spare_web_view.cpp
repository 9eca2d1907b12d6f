#include "core/spare_web_view.h"

#include <cstdint>
#include <utility>

#include "core/web_config.h"
#include "core/web_view_room.h"

namespace kv::SpareWebView {
namespace {

// The spare waits realized in a window of its own at the size views are
// mostly shown at: a view that meets its first window only when its page
// loads spends part of the time saved on setting up its drawing.
constexpr int holderWidth = 1280;
constexpr int holderHeight = 860;

struct State {
    bool enabled = false;
    bool networkStarted = false;
    bool processRunning = false;
    bool renewalQueued = false;
    std::uint64_t generation = 0;  // tells a late answer of a dropped spare apart
    WebKitWebView* view = nullptr;  // one reference, ours
    GtkWidget* holder = nullptr;
};

State& state() {
    static State s;
    return s;
}

GtkWidget* holder() {
    auto& s = state();
    if (!s.holder) {
        s.holder = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(s.holder), holderWidth, holderHeight);
        gtk_widget_show(s.holder);
    }
    return s.holder;
}

void make() {
    auto& s = state();
    // Its web process would take handles the tabs need; the next tab that
    // finds no spare asks for one again.
    if (!WebViewRoom::enough()) return;
    auto config = WebConfig::make(false);
    s.view = config->createView();
    g_object_ref_sink(s.view);
    s.processRunning = false;
    const auto generation = ++s.generation;
    gtk_container_add(GTK_CONTAINER(holder()), GTK_WIDGET(s.view));
    gtk_widget_show(GTK_WIDGET(s.view));
    // A script in the empty document starts the web process without a
    // navigation, so the tab that takes the view has no page to go back to.
    webkit_web_view_evaluate_javascript(
        s.view, "0", -1, WebConfig::scriptWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
                g_object_unref(v);
            auto& st = state();
            if (st.generation == reinterpret_cast<std::uintptr_t>(data)) st.processRunning = true;
        },
        reinterpret_cast<gpointer>(std::uintptr_t(generation)));
}

void drop() {
    auto& s = state();
    if (!s.view) return;
    auto* view = std::exchange(s.view, nullptr);
    ++s.generation;
    s.processRunning = false;
    gtk_container_remove(GTK_CONTAINER(holder()), GTK_WIDGET(view));
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
}

// The next spare is made when the main loop has nothing more urgent to do,
// so the page of the tab that took the last one starts loading first.
void makeSoon() {
    auto& s = state();
    if (s.renewalQueued) return;
    s.renewalQueued = true;
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer) -> gboolean {
            auto& st = state();
            st.renewalQueued = false;
            if (st.enabled && !st.view) make();
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

}  // namespace

// Any request of the profile starts the network process; the cookie policy
// is the cheapest one.
void startNetworkProcess() {
    auto& s = state();
    if (s.networkStarted) return;
    s.networkStarted = true;
    auto* data = webkit_web_context_get_website_data_manager(WebConfig::persistentContext());
    webkit_cookie_manager_get_accept_policy(
        webkit_website_data_manager_get_cookie_manager(data), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        },
        nullptr);
}

void prepare() {
    auto& s = state();
    s.enabled = true;
    if (!s.view) make();
}

WebKitWebView* take() {
    auto& s = state();
    if (!s.view) {
        if (s.enabled) makeSoon();
        return nullptr;
    }
    auto* view = std::exchange(s.view, nullptr);
    ++s.generation;
    s.processRunning = false;
    // Our reference becomes the caller's; the holder lets go of its own.
    gtk_container_remove(GTK_CONTAINER(holder()), GTK_WIDGET(view));
    makeSoon();
    return view;
}

void renew() {
    drop();
    if (state().enabled) makeSoon();
}

void stop() {
    state().enabled = false;
    drop();
}

bool ready() {
    const auto& s = state();
    return s.view && s.processRunning;
}

}  // namespace kv::SpareWebView
