/*
 * Wraps a benchmark run in display setup and cleanup; without a display it returns 1 before
 * prepare has created anything.
 */
#include "support/display_main.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace kv::bench {

int runOnDisplay(int argc, char** argv, const std::function<std::filesystem::path()>& prepare) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display: run through scripts/run-benchmarks.sh\n");
        return 1;
    }
    const std::filesystem::path folder = prepare ? prepare() : std::filesystem::path();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The error code overload reports a failed removal without throwing, and the result stays 0.
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    return 0;
}

}  // namespace kv::bench
