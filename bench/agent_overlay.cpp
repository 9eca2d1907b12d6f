// The agent overlay over a 1280 × 860 page while a helper works: one frame
// of the turning border with its glow, the pointer with its label and a
// ripple (median and 95th percentile); and the share of a core the whole
// process uses while the overlay is shown over a loaded page in a window,
// against the same window before and after.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "core/browser.h"
#include "core/files.h"
#include "core/store.h"
#include "ui/content_area.h"
#include "ui/overlays/agent_painter.h"
#include "ui/theme/style.h"
#include "ui/theme/theme.h"

using namespace kv;

namespace {

void BM_AgentOverlayFrame(benchmark::State& state) {
    constexpr int width = 1280, height = 860;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    AgentPainter painter;
    const Rgba colour = Theme::helperColour(0.58);
    painter.prepare(width, height, colour);
    std::vector<double> frames;
    int frame = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double t = frame / 30.0;
        painter.prepare(width, height, colour);
        painter.drawBorder(cr, AgentPainter::angleAt(t));
        AgentPainter::drawRipple(cr, 600 + frame % 50, 400, colour, (frame % 18) / 18.0);
        AgentPainter::drawPointer(cr, 600 + frame % 50, 400, colour, "Velantor");
        cairo_surface_flush(surface);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ++frame;
    }
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p95_ms"] = frames[frames.size() * 95 / 100];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_AgentOverlayFrame)->Iterations(2000)->Unit(benchmark::kMillisecond);

// Making the border for a new size or colour, as when the window is resized.
void BM_AgentOverlayPrepare(benchmark::State& state) {
    AgentPainter painter;
    int i = 0;
    for (auto _ : state) painter.prepare(1280, 860 + (i++ % 2), Theme::helperColour(0.58));
}
BENCHMARK(BM_AgentOverlayPrepare)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// The frames the window's clock runs and the main thread's time in them.
struct FrameMeter {
    int frames = 0;
    double cpu = 0, started = 0;
    void watch(GdkFrameClock* clock) {
        g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, FrameMeter* m) { m->started = threadCpuSeconds(); }), this);
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, FrameMeter* m) {
                             ++m->frames;
                             m->cpu += threadCpuSeconds() - m->started;
                         }),
                         this);
    }
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the main loop for the time given; returns the process's CPU time over
// that time, in percent of one core.
double cpuShare(std::chrono::milliseconds span) {
    bool over = false;
    g_timeout_add(guint(span.count()), +[](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &over);
    const auto wall0 = Clock::now();
    const double cpu0 = cpuSeconds();
    while (!over) g_main_context_iteration(nullptr, TRUE);
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    return 100 * (cpuSeconds() - cpu0) / wall;
}

template <class F>
bool runUntil(F&& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    return done();
}

// The page area of the window with a loaded page, first unclaimed, then
// claimed by a conversation whose pointer rests on the page, then released.
void BM_AgentOverlayProcessCpu(benchmark::State& state) {
    if (!gdk_display_get_default()) {
        state.SkipWithError("kein Bildschirm");
        return;
    }
    char templ[] = "/tmp/kv-bench-XXXXXX";
    const std::filesystem::path folder = g_mkdtemp(templ);
    Files::overrideDirForTesting(folder / "data");
    std::ofstream(folder / "seite.html") << "<!doctype html><title>Seite</title><body style='font:16px sans-serif'>"
                                            "<h1>Fahrplan</h1><p>Eine ruhige Seite ohne Bewegung.</p></body>";
    char* uri = g_filename_to_uri((folder / "seite.html").c_str(), nullptr, nullptr);
    const std::string url = uri;
    g_free(uri);
    {
        Store store;
        Browser browser(store);
        AgentHub hub;
        Gtk::Window window;
        window.set_default_size(1280, 860);
        auto* area = Gtk::make_managed<ContentArea>(browser, hub);
        window.add(*area);
        window.show_all();
        auto tab = browser.newTab(url, true, nullptr, false, nullptr);
        runUntil([&] { return tab->webView() && !tab->isLoading.get() && tab->title.get() == "Seite"; });
        cpuShare(std::chrono::seconds(2));  // the first paints settle
        auto session = hub.newChat();
        FrameMeter meter;
        meter.watch(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())));
        for (auto _ : state) {
            state.counters["idle_percent"] = cpuShare(std::chrono::seconds(4));
            tab->agentSessionID.set(session->id);
            tab->agentPointer.set(PagePoint{640, 420});
            cpuShare(std::chrono::seconds(1));  // the first ripple plays
            meter.frames = 0;
            meter.cpu = 0;
            constexpr int seconds = 8;
            state.counters["overlay_percent"] = cpuShare(std::chrono::seconds(seconds));
            state.counters["overlay_frames_per_s"] = meter.frames / double(seconds);
            state.counters["overlay_frame_ms"] = meter.frames ? 1000 * meter.cpu / meter.frames : 0;
            tab->agentSessionID.set(std::nullopt);
            tab->agentPointer.set(std::nullopt);
            cpuShare(std::chrono::seconds(1));
            state.counters["after_percent"] = cpuShare(std::chrono::seconds(4));
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AgentOverlayProcessCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Without a display only the drawing itself is measured.
    if (gtk_init_check(nullptr, nullptr)) {
        Gtk::Main::init_gtkmm_internals();
        Style::install();
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
