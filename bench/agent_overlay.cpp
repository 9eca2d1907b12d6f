// One frame of the agent overlay over a 1280 × 860 page while a helper works:
// the turning border with its glow, the pointer with its label and a ripple.
// Reported: the median and 95th percentile of single frames.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "ui/overlays/agent_painter.h"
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

}  // namespace

BENCHMARK_MAIN();
