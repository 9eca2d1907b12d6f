// Addresses a page makes as long as it likes, in the whole window (sidebar,
// toolbar with the address field, page area, panel): the longest time the
// main thread goes without turning its loop (the stall the user feels, in
// ms) while a page moves itself to n ü by history.replaceState and by
// loading, while the user opens a megabyte's path and a host of one
// 70,000-character label, and until a window whose selected tab holds n ü
// has drawn its first frame (a start with such an address in the session).
// A page's moves are measured three times; the slowest counts.
#include <benchmark/benchmark.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "agents/agent_hub.h"
#include "core/browser.h"
#include "core/downloads.h"
#include "core/files.h"
#include "core/log.h"
#include "core/store.h"
#include "support/data_folder.h"
#include "support/http_server.h"
#include "ui/root_view.h"
#include "ui/theme/style.h"

using namespace kv;

namespace {

using Clock = std::chrono::steady_clock;

// The longest time between two turns of the main loop while it runs.
class StallMeter {
public:
    StallMeter() : last_(Clock::now()) {
        source_ = g_timeout_add_full(G_PRIORITY_HIGH, 1, &StallMeter::tick, this, nullptr);
    }
    ~StallMeter() { g_source_remove(source_); }
    double longestMs() {
        tick(this);
        return longest_;
    }

private:
    static gboolean tick(gpointer self) {
        auto* m = static_cast<StallMeter*>(self);
        const auto now = Clock::now();
        m->longest_ = std::max(m->longest_, std::chrono::duration<double, std::milli>(now - m->last_).count());
        m->last_ = now;
        return G_SOURCE_CONTINUE;
    }
    Clock::time_point last_;
    double longest_ = 0;
    guint source_ = 0;
};

template <class F>
bool runUntil(F&& done, std::chrono::seconds limit = std::chrono::seconds(900)) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    return done();
}

std::string umlauts(std::int64_t n) {
    std::string out;
    out.reserve(std::size_t(2 * n));
    for (std::int64_t i = 0; i < n; ++i) out += "\xC3\xBC";
    return out;
}

// The window of the program with the models it shows.
struct Window {
    bench::DataFolder folder;
    Store store;
    Browser browser{store};
    AgentHub hub;
    Downloads downloads{folder.path / "Downloads"};
    Gtk::Window window;
    int painted = 0;

    // Shows the window; its frames are counted from then on.
    void show() {
        window.set_default_size(1280, 860);
        window.add(*Gtk::make_managed<RootView>(browser, store, hub, downloads));
        window.show_all();
        g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "after-paint",
                         G_CALLBACK(+[](GdkFrameClock*, int* n) { ++*n; }), &painted);
    }
    // The loop runs until the window has drawn itself anew.
    bool drawn() {
        const int target = painted + 1;
        gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
        return runUntil([&] { return painted >= target; });
    }
};

// Pages that move themselves: every address is answered with a small page.
test::HttpServer& server() {
    static test::HttpServer* s = [] {
        auto* server = new test::HttpServer;
        server->handleOthers([](const test::HttpRequest&) { return test::HttpResponse{.body = "<title>Seite</title>"}; });
        return server;
    }();
    return *s;
}

// The window shown with a loaded page in its selected tab; none when it
// does not load (the benchmark then says so).
std::shared_ptr<BrowserTab> startPage(Window& w, benchmark::State& state) {
    w.show();
    auto tab = w.browser.newTab(server().url("/start"), true, nullptr, false, nullptr);
    if (!runUntil([&] { return tab->webView() && !tab->isLoading.get() && tab->title.get() == "Seite"; }) || !w.drawn()) {
        state.SkipWithError("page not loaded");
        return nullptr;
    }
    return tab;
}

// A page moves itself to n ü: with replaceState, or by loading the address.
void PageMovesItself(benchmark::State& state, bool load) {
    Window w;
    auto tab = startPage(w, state);
    if (!tab) return;
    double worst = 0;
    for (auto _ : state) {
        const std::string path = "/x" + std::to_string(state.iterations()) + "?";
        const std::string script = load ? "location.href = '" + path + "' + 'ü'.repeat(" + std::to_string(state.range(0)) + ")"
                                        : "history.replaceState(null, '', '" + path + "' + 'ü'.repeat(" +
                                              std::to_string(state.range(0)) + "))";
        StallMeter meter;
        webkit_web_view_evaluate_javascript(tab->webView(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        const bool moved = runUntil([&] {
            const auto& url = tab->url.get();
            return url && url->find(path) != std::string::npos && !tab->isLoading.get();
        });
        if (!moved || !w.drawn()) {
            state.SkipWithError("address not taken");
            return;
        }
        worst = std::max(worst, meter.longestMs());
        state.counters["stall_ms"] = worst;
    }
}
void BM_ReplaceStateUmlauts(benchmark::State& state) { PageMovesItself(state, false); }
void BM_LoadUmlauts(benchmark::State& state) { PageMovesItself(state, true); }
BENCHMARK(BM_ReplaceStateUmlauts)->Arg(20000)->Arg(60000)->Arg(200000)->Arg(500000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUmlauts)->Arg(20000)->Arg(60000)->Arg(200000)->Arg(500000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The user opens an address in the selected tab; the loop runs until the
// tab has the address and has stopped loading (a failure shows its page).
void UserOpens(benchmark::State& state, const std::string& address) {
    Window w;
    auto tab = startPage(w, state);
    if (!tab) return;
    for (auto _ : state) {
        StallMeter meter;
        w.browser.open(address, false);
        const bool opened = runUntil([&] {
            const auto& url = tab->url.get();
            return url && url->size() > address.size() / 2 && !tab->isLoading.get();
        });
        if (!opened || !w.drawn()) {
            state.SkipWithError("address not opened");
            return;
        }
        state.counters["stall_ms"] = meter.longestMs();
    }
}
void BM_OpenMegabytePath(benchmark::State& state) { UserOpens(state, server().url("/" + std::string(1 << 20, 'a'))); }
void BM_OpenLongHostLabel(benchmark::State& state) { UserOpens(state, "http://" + std::string(70000, 'a') + ".invalid/"); }
BENCHMARK(BM_OpenMegabytePath)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLongHostLabel)->Iterations(1)->Unit(benchmark::kMillisecond);

// A start whose session selects a tab of n ü: the window is built and has
// drawn its first frames.
void BM_WindowComesUpWithUmlauts(benchmark::State& state) {
    for (auto _ : state) {
        Window w;
        const SavedTab saved{Uuid::random(), server().url("/x?") + umlauts(state.range(0)), "", false};
        Files::save(SavedSession{{saved}, saved.id}.toJson(), Browser::sessionFile);
        w.browser.restoreSession();
        const auto start = Clock::now();
        StallMeter meter;
        w.show();
        if (!w.drawn()) {
            state.SkipWithError("window not drawn");
            return;
        }
        state.counters["first_frame_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.counters["stall_ms"] = meter.longestMs();
    }
}
BENCHMARK(BM_WindowComesUpWithUmlauts)->Arg(0)->Arg(20000)->Arg(60000)->Arg(200000)->Arg(500000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display: run through scripts/run-benchmarks.sh\n");
        return 1;
    }
    Gtk::Main::init_gtkmm_internals();
    Style::install();
    char templ[] = "/tmp/kv-bench-log-XXXXXX";
    const std::filesystem::path logs = g_mkdtemp(templ);
    Log::overridePathForTesting(logs / "Kalvorine.log");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(logs);
    return 0;
}
