// The password store on the session's gnome-keyring: rebuilding the list
// with 200 stored logins, and importing a CSV file of 50 logins (each row a
// keyring update or addition plus a full reload). Run inside the headless
// session (make bench).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/random.h"
#include "base/task.h"
#include "core/files.h"
#include "core/log.h"
#include "core/passwords.h"
#include "platform/secret_store.h"

namespace {

// Drawn once per process, so removeMine can tell this run's logins from other entries in the same
// keyring by the end of their host.
const std::string suffix = "." + kv::secureRandomHex(4) + ".bench.kalvorine-test";

kv::Passwords& store() {
    static kv::Passwords* p = [] {
        char tmpl[] = "/tmp/kv-bench-passwords-XXXXXX";
        std::filesystem::path dir = mkdtemp(tmpl);
        // Both overrides come before the store is constructed, so it starts on the temporary
        // folder and log.
        kv::Files::overrideDirForTesting(dir / "data");
        kv::Log::overridePathForTesting(dir / "Kalvorine.log");
        return new kv::Passwords(kv::SecretStore::shared(), nullptr);
    }();
    return *p;
}

void removeMine() {
    kv::runSync(store().reload());
    // A copy, so the loop stays valid even if remove changes entries.
    const auto all = store().entries.get();
    for (const auto& e : all)
        if (e.host.ends_with(suffix)) kv::runSync(store().remove(e));
}

void ReloadWith200Logins(benchmark::State& state) {
    removeMine();
    for (int i = 0; i < 200; ++i)
        kv::runSync(store().save("seite" + std::to_string(i) + suffix, "nutzer", "Bench-" + kv::secureRandomHex(4), ""));
    // Only the reloads are timed; the 200 saves above run before the state loop starts the clock.
    for (auto _ : state) kv::runSync(store().reload());
    state.counters["logins"] = double(store().entries->size());
    removeMine();
}
BENCHMARK(ReloadWith200Logins)->Unit(benchmark::kMillisecond)->Iterations(10);

void ImportCsvOf50Logins(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() / ("kv-bench-" + kv::secureRandomHex(4) + ".csv");
    {
        // The inner scope closes the stream, so the header and all 50 rows are written out before
        // the import opens the file.
        std::ofstream out(file);
        out << "url,username,password\n";
        for (int i = 0; i < 50; ++i) out << "https://import" << i << suffix << "/,nutzer,Bench-" << i << "\n";
    }
    for (auto _ : state) {
        // Each import must start without these 50 logins. Left in place, those of the first
        // iteration would meet the second one and change what is measured.
        state.PauseTiming();
        removeMine();
        state.ResumeTiming();
        kv::runSync(store().importCSV(file.string()));
    }
    removeMine();
    std::filesystem::remove(file);
}
BENCHMARK(ImportCsvOf50Logins)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
