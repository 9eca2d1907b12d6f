// Tabs on real web views: opening a tab on a small local page until the load
// has finished, and putting 50 loaded background tabs to sleep and waking
// them again. Prints medians and the number of web processes: a sleeping tab
// must hold none.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/browser.h"
#include "core/files.h"
#include "core/log.h"
#include "core/store.h"
#include "support/display_main.h"

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path benchDir() {
    // Set up on the first call only; later calls return the same folder. The page is written here
    // too, so pageURL always names an existing file.
    static std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/kv-bench-tabs-XXXXXX";
        std::filesystem::path d = mkdtemp(tmpl);
        kv::Files::overrideDirForTesting(d / "data");
        kv::Log::overridePathForTesting(d / "Kalvorine.log");
        std::ofstream(d / "seite.html") << "<!doctype html><title>Klein</title><p>Eine kleine Seite.</p>";
        return d;
    }();
    return dir;
}

std::string pageURL() {
    char* uri = g_filename_to_uri((benchDir() / "seite.html").c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
}

kv::Browser& browser() {
    static kv::Browser* b = [] {
        // Called for its overrides, which must be in place before Store is constructed on the data
        // folder.
        benchDir();
        static kv::Store store;
        return new kv::Browser(store);
    }();
    return *b;
}

// Runs the main loop until done() or the time is up.
bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto end = Clock::now() + limit;
    // The iteration does not block, so the time limit is checked even when no event arrives. The
    // 200 µs sleep comes only when nothing was dispatched and keeps an idle wait from spinning.
    while (!done() && Clock::now() < end)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
    // Asked once more, so a condition that came true just as the time ran out still counts.
    return done();
}

// Web processes that are children of this process.
int webProcesses() {
    int count = 0;
    auto self = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        // The first four fields of a line such as "1234 (WebKitWebProces) S 1200" give 1200 as the
        // parent. Directories that are no process, and processes that have just ended, yield no
        // such fields and are skipped.
        std::string pid, comm, state, ppid;
        if (!(stat >> pid >> comm >> state >> ppid)) continue;
        // Linux keeps only 15 characters of a process name, so the final "s" of WebKitWebProcess
        // is missing here.
        if (ppid == self && comm.find("WebKitWebProces") != std::string::npos) ++count;
    }
    return count;
}

// The counter is held by address, so it must outlive the load events of the view.
void countFinished(WebKitWebView* view, int* finished) {
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, int* n) {
                         if (e == WEBKIT_LOAD_FINISHED) ++*n;
                     }),
                     finished);
}

void OpenTabUntilLoaded(benchmark::State& state) {
    auto& b = browser();
    const auto url = pageURL();
    for (auto _ : state) {
        int finished = 0;
        auto tab = b.newTab(std::nullopt, true, nullptr, false, nullptr);
        auto* view = tab->ensureWebView(false);
        // Connected before load, so the finish event cannot be missed.
        countFinished(view, &finished);
        tab->load(url);
        if (!runUntil([&] { return finished > 0; })) state.SkipWithError("page did not load");
        // Closing is kept out of the measured time and leaves no tab behind for the next run.
        state.PauseTiming();
        b.close(tab);
        state.ResumeTiming();
    }
}
// One iteration per repetition makes each of the 15 samples a single tab opening, so the
// aggregates include a median over separate openings. Real time is used because much of the load
// happens in other processes.
BENCHMARK(OpenTabUntilLoaded)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

void SleepAndWake50BackgroundTabs(benchmark::State& state) {
    auto& b = browser();
    const auto url = pageURL();
    constexpr int count = 50;
    for (auto _ : state) {
        // Creating and loading the 50 tabs is preparation and stays untimed.
        state.PauseTiming();
        std::vector<kv::Browser::TabPtr> tabs;
        int finished = 0;
        for (int i = 0; i < count; ++i) {
            auto tab = b.newTab(std::nullopt, false, nullptr, false, nullptr);
            countFinished(tab->ensureWebView(false), &finished);
            tab->load(url);
            tabs.push_back(tab);
        }
        if (!runUntil([&] { return finished == count; })) state.SkipWithError("pages did not load");
        state.counters["web_processes_awake"] = webProcesses();
        state.ResumeTiming();

        auto start = Clock::now();
        for (auto& tab : tabs) tab->sleep();
        auto slept = Clock::now();
        // Covers the sleep calls alone; the web processes may take longer to end, and that wait
        // follows with the timer paused.
        state.counters["sleep_all_ms"] = std::chrono::duration<double, std::milli>(slept - start).count();
        state.PauseTiming();
        // The count covers the whole program, so reaching 0 also requires that no other tab holds
        // a web process at this point.
        bool gone = runUntil([] { return webProcesses() == 0; }, std::chrono::seconds(10));
        state.counters["web_processes_asleep"] = webProcesses();
        if (!gone) state.SkipWithError("sleeping tabs still hold web processes");
        state.ResumeTiming();

        // Back to 0 so the finishes after waking are counted apart from the 50 first loads.
        finished = 0;
        start = Clock::now();
        // No load call follows, so the wait below relies on ensureWebView(true) to start the page
        // again.
        for (auto& tab : tabs) countFinished(tab->ensureWebView(true), &finished);
        if (!runUntil([&] { return finished == count; })) state.SkipWithError("woken pages did not load");
        state.counters["wake_all_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        state.PauseTiming();
        for (auto& tab : tabs) b.close(tab);
        // Lets the processes of the closed tabs end, so the next repetition does not count them
        // among its own.
        runUntil([] { return webProcesses() == 0; }, std::chrono::seconds(10));
        state.ResumeTiming();
    }
}
BENCHMARK(SleepAndWake50BackgroundTabs)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The folder is handed over for removal once the benchmarks are done.
    return kv::bench::runOnDisplay(argc, argv, [] { return benchDir(); });
}
