// A synthesized click on a real page, in the off-screen workshop and in a
// window on screen: how long the click takes beyond its fixed pauses
// (185 ms), how long after its release the page's click handler runs, and
// what one event costs the main thread. The first two include how late the
// pause timers fire on a busy machine.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "base/task.h"
#include "tools/input.h"
#include "tools/workshop.h"
#include "support/display_main.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr double clickPauses = 60 + 55 + 70;
constexpr double pausesBeforeRelease = 60 + 55;

bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(100);
    return done();
}

struct Page {
    WebKitWebView* view = nullptr;
    Clock::time_point clicked;
    int clicks = 0;
};

// A page that reports each click through a message handler, at once.
Page& page(bool onScreen) {
    static Page pages[2];
    Page& p = pages[onScreen];
    if (p.view) return p;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::klick",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, Page* page) {
                         page->clicked = Clock::now();
                         ++page->clicks;
                     }),
                     &p);
    webkit_user_content_manager_register_script_message_handler(content, "klick");
    p.view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr)));
    if (onScreen) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(p.view));
        gtk_widget_show_all(window);
    } else {
        kv::Workshop::host(p.view);
    }
    bool loaded = false;
    g_signal_connect(p.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, bool* done) {
                         if (e == WEBKIT_LOAD_FINISHED) *done = true;
                     }),
                     &loaded);
    webkit_web_view_load_html(p.view,
                              "<!doctype html><title>Klick</title><button style='position:absolute;left:100px;top:100px;"
                              "width:200px;height:60px'>Senden</button><script>addEventListener('click', () => "
                              "webkit.messageHandlers.klick.postMessage(0));</script>",
                              "http://localhost/");
    runUntil([&] { return loaded; });
    runUntil([] { return false; }, std::chrono::seconds(1));  // first paint and layout
    return p;
}

void SynthesizedClick(benchmark::State& state) {
    Page& p = page(state.range(0) == 1);
    double overhead = 0, toHandler = 0;
    int n = 0;
    for (auto _ : state) {
        const int before = p.clicks;
        // Alternating points, so that no two clicks count as a double click.
        const kv::PagePoint point{n % 2 ? 150.0 : 250.0, 130};
        const auto start = Clock::now();
        kv::runSync(kv::Input::click(p.view, point, 1, 0));
        const auto end = Clock::now();
        if (!runUntil([&] { return p.clicks > before; })) state.SkipWithError("the page saw no click");
        overhead += Ms(end - start).count() - clickPauses;
        toHandler += Ms(p.clicked - start).count() - pausesBeforeRelease;
        ++n;
    }
    state.counters["overhead_ms"] = overhead / n;
    state.counters["release_to_handler_ms"] = toHandler / n;
}
BENCHMARK(SynthesizedClick)
    ->ArgName("on_screen")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The main thread's own work for one event: a click is three of them.
void OneSynthesizedEvent(benchmark::State& state) {
    Page& p = page(state.range(0) == 1);
    int n = 0;
    for (auto _ : state) {
        kv::Input::move(p.view, {double(100 + n % 200), 300});
        ++n;
    }
}
BENCHMARK(OneSynthesizedEvent)
    ->ArgName("on_screen")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return kv::bench::runOnDisplay(argc, argv);
}
