// Page tools through the MCP endpoint, as the CLI calls them, on small local
// pages in the off-screen window: tab_open with the web view made ahead, and
// one helper's road through two pages (navigate, look, click, type,
// navigate, read_page). Prints each step's median and the fixed waits in it,
// so what is left is the engine's work and our own.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "agents/agent_hub.h"
#include "support/endpoint_client.h"
#include "agents/chat_session.h"
#include "base/task.h"
#include "core/browser.h"
#include "core/files.h"
#include "core/log.h"
#include "core/spare_web_view.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_lists.h"
#include "tools/tool_call.h"
#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"
#include "support/display_main.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the benchmarks share: the temporary directory with the pages, the running server with its
// port, and the chat session whose token goes with each call.
struct Fixture {
    std::filesystem::path dir;
    kv::MCPServer* server = nullptr;
    int port = 0;
    std::shared_ptr<kv::ChatSession> session;
};

std::string fileURL(const std::filesystem::path& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
}

Fixture& fixture() {
    static Fixture f = [] {
        Fixture out;
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kv-bench-actions-XXXXXX";
        out.dir = mkdtemp(tmpl);
        // Both paths are redirected before the server and the chat are created, so that these
        // already find the temporary directory.
        kv::Files::overrideDirForTesting(out.dir / "data");
        kv::Log::overridePathForTesting(out.dir / "Kalvorine.log");
        kv::setToolLists(kv::Tools::definitions(), kv::VaskTools::definitions());
        // Each stream is a temporary that closes at the end of its statement, so the page is on
        // disk before a tab asks for it.
        std::ofstream(out.dir / "klein.html") << "<!doctype html><title>Klein</title><p>Eine kleine Seite.</p>";
        // HelperRoad depends on this page: it clicks element 1, the button, and types into element
        // 2, the input. The click changes the title and does not leave the page, so the field is
        // still there for the next step.
        std::ofstream(out.dir / "a.html")
            << "<!doctype html><title>Seite A</title><h1>Anmeldung</h1>"
               "<button onclick=\"document.title='Geklickt'\">Weiter</button><input name=q placeholder=Suche>";
        std::ofstream(out.dir / "b.html")
            << "<!doctype html><title>Seite B</title><h1>Ergebnis</h1><p>Danke.</p><a href=a.html>Zurück</a>";

        // As at launch: the network process first, the spare view once the
        // window is up.
        kv::SpareWebView::startNetworkProcess();
        kv::SpareWebView::prepare();

        out.server = new kv::MCPServer();
        // The handler is set before start, so no tool call can arrive without one.
        out.server->setToolCallEntry(kv::Tools::entry);
        out.server->start();
        out.port = out.server->readyWaiter().get();
        out.session = kv::AgentHub::shared().newChat();
        out.session->background.set(true);
        return out;
    }();
    return f;
}

// One "tools/call" through the endpoint; its result, or null when it failed.
kv::Json call(const std::string& name, const kv::Json& arguments) {
    // Unreadable JSON, a missing result and a result marked isError all come back as null, so
    // callers need a single is_null check.
    auto& f = fixture();
    auto json = kv::parseJson(kv::bench::callTool(f.port, f.server->secret(), f.session->token, name, arguments));
    if (!json || !json->contains("result") || (*json)["result"].value("isError", false)) return nullptr;
    return (*json)["result"];
}

// Takes a copy, so sorting leaves the caller's samples in their order. Of 15 values it returns
// index 7, the middle; of 10 it returns index 5, the upper of the two middle ones. No samples give
// 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Keeps the main context running while it waits, for at most about 20 seconds. It does not say
// whether the view became ready or the time ran out.
void waitForSpare() {
    const auto end = Clock::now() + std::chrono::seconds(20);
    kv::iterateMainContextUntil([&] { return kv::SpareWebView::ready() || Clock::now() > end; });
}

void closeAllTabs() {
    auto& browser = kv::Browser::shared();
    // Loops over a copy of the list, since closing a tab may change the list itself.
    for (const auto& tab : std::vector(browser.tabs.get())) browser.close(tab);
    // The session must not go on pointing at a tab that has just been closed.
    fixture().session->currentTabID.set(std::nullopt);
}

// tab_open of a small page, each time with the view made ahead ready; the
// first call is the first page since launch.
void TabOpen(benchmark::State& state) {
    // The argument from the registration below: 0 runs without look, 1 with it.
    const bool look = state.range(0) != 0;
    const std::string url = fileURL(fixture().dir / "klein.html");
    std::vector<double> millis;
    double first = 0;
    for (auto _ : state) {
        // Closing old tabs and waiting for the next view is preparation, so it is kept out of the
        // library's time; t0 is taken after it too.
        state.PauseTiming();
        closeAllTabs();
        waitForSpare();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const kv::Json result = call("tab_open", {{"url", url}, {"look", look}});
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (result.is_null()) {
            state.SkipWithError("tab_open failed");
            break;
        }
        // 0 stands for "not measured yet", as a real call takes longer than that. Of the 16
        // iterations, one goes into first and 15 into the median.
        if (first == 0)
            first = ms;
        else
            millis.push_back(ms);
    }
    const double m = median(millis);
    state.counters["first_ms"] = first;
    state.counters["median_ms"] = m;
    // The rest is the median less the 500 ms of fixed waits: a median of 620 ms leaves 120 ms.
    std::printf("tab_open (look %s): first after launch %.0f ms, later median %.0f ms; fixed waits 500 ms "
                "(settle 250 + 250), the rest %.0f ms\n",
                look ? "true" : "false", first, m, m - 500);
}
BENCHMARK(TabOpen)->Arg(0)->Arg(1)->Iterations(16)->UseRealTime()->Unit(benchmark::kMillisecond);

// For comparison: every new tab starts its own web process.
void TabOpenWithoutSpare(benchmark::State& state) {
    const std::string url = fileURL(fixture().dir / "klein.html");
    // Stopped before the loop, so that no view made ahead is waiting when the tabs are opened.
    kv::SpareWebView::stop();
    std::vector<double> millis;
    for (auto _ : state) {
        state.PauseTiming();
        closeAllTabs();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        if (call("tab_open", {{"url", url}, {"look", false}}).is_null()) {
            state.SkipWithError("tab_open failed");
            break;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // Switched on again for HelperRoad, which waits for a spare view at its start. A failed call
    // leaves the loop by break, not return, so this line runs then too.
    kv::SpareWebView::prepare();
    state.counters["median_ms"] = median(millis);
    std::printf("tab_open (look false) without the view made ahead: median %.0f ms\n", median(millis));
}
BENCHMARK(TabOpenWithoutSpare)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// One row of the road's table. args is a function, so the arguments are built anew for each call;
// fixedMs does not change what is run and is just subtracted in the printout.
struct Step {
    const char* name;
    const char* tool;
    std::function<kv::Json()> args;
    double fixedMs;  // the waits the tool makes whatever the page does
    const char* fixedWhat;
};

// One helper's road through two pages, each step through the endpoint.
void HelperRoad(benchmark::State& state) {
    const std::string a = fileURL(fixture().dir / "a.html");
    const std::string b = fileURL(fixture().dir / "b.html");
    closeAllTabs();
    waitForSpare();
    // Starts on page B, where each round also ends, so "navigate A" is a real change of page in
    // the first round as in the later ones.
    call("tab_open", {{"url", b}, {"look", false}});
    // The order is part of the test: click and type need page A, which the first step loads. The
    // waits add up to 1945 ms for the click and to 60 + 185 + 120 + 180 = 545 ms for typing, as
    // "Hallo Welt" has 10 characters at 18 ms each. Two lambdas hold references to a and b, so the
    // table must not outlive this function.
    const std::vector<Step> steps = {
        {"navigate A", "navigate", [&] { return kv::Json{{"url", a}, {"look", false}}; }, 500, "settle 250 + 250"},
        {"look", "look", [] { return kv::Json::object(); }, 0, "none"},
        {"click button", "click", [] { return kv::Json{{"element", 1}, {"look", false}}; }, 60 + 185 + 250 + 1200 + 250,
         "pointer 60, click pauses 185, quick settle 250 + watch 1200 + 250"},
        {"type into field", "type", [] { return kv::Json{{"element", 2}, {"text", "Hallo Welt"}}; },
         60 + 185 + 120 + 10 * 18, "pointer 60, click pauses 185, after the click 120, 10 keys at 18"},
        {"navigate B", "navigate", [&] { return kv::Json{{"url", b}, {"look", false}}; }, 500, "settle 250 + 250"},
        {"read_page", "read_page", [] { return kv::Json::object(); }, 0, "none"},
    };
    std::map<std::string, std::vector<double>> millis;
    for (auto _ : state) {
        for (const auto& step : steps) {
            const auto t0 = Clock::now();
            const kv::Json result = call(step.tool, step.args());
            millis[step.name].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (result.is_null()) {
                // Later steps build on earlier ones, so one failure ends the whole run. The return
                // leaves both loops and skips the summary.
                state.SkipWithError((std::string(step.name) + " failed").c_str());
                return;
            }
        }
    }
    // Each round adds one sample per step, so the number of look samples is the number of rounds.
    std::printf("helper road, medians of %zu rounds (fixed waits; the rest is the engine's work and ours):\n",
                millis["look"].size());
    // Goes through steps and not through the map, which would give the names in alphabetical
    // order.
    for (const auto& step : steps) {
        const double m = median(millis[step.name]);
        state.counters[std::string(step.name) + "_ms"] = m;
        std::printf("  %-15s %6.0f ms   fixed %5.0f ms (%s)   rest %4.0f ms\n", step.name, m, step.fixedMs, step.fixedWhat,
                    m - step.fixedMs);
    }
}
// One iteration is the whole road of six steps, so the library's own time is per round; the times
// per step come from the counters.
BENCHMARK(HelperRoad)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The fixture makes web views, so building it is left to a lambda that runOnDisplay receives, and
// main does not touch it directly.
int main(int argc, char** argv) {
    return kv::bench::runOnDisplay(argc, argv, [] { return fixture().dir; });
}
