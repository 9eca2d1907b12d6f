// The page tools on a heavy page, through the MCP endpoint: 4,000 links,
// 2,000 hidden and 400 visible controls, a table of 5,000 rows and about a
// megabyte of text, in the off-screen window at 1280 × 860; the look also
// after a password was typed. Prints the median and the slowest call per
// tool in milliseconds: the page deadline of the tools (15 s) must leave such
// a page its answer with room to spare, also on a loaded machine.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/task.h"
#include "support/display_main.h"
#include "support/tool_page.h"
#include "core/browser.h"
#include "core/typed_passwords.h"
#include "tools/page_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string page() {
    std::string html = "<!doctype html><html lang=de><head><meta charset=utf-8><title>Großes Archiv</title></head><body><nav>";
    for (int i = 0; i < 4000; ++i)
        html += "<a href='/eintrag/" + std::to_string(i) + "'>Eintrag " + std::to_string(i) + "</a> ";
    html += "</nav><form>";
    for (int i = 0; i < 2000; ++i) html += "<input style='display:none' name=h" + std::to_string(i) + ">";
    for (int i = 0; i < 400; ++i) html += "<button type=button>Aktion " + std::to_string(i) + "</button>";
    html += "</form><table><tr><th>Nr</th><th>Datum</th><th>Ort</th><th>Menge</th><th>Preis</th><th>Vermerk</th></tr>";
    for (int i = 0; i < 5000; ++i)
        html += "<tr><td>" + std::to_string(i) + "</td><td>2026-01-" + std::to_string(1 + i % 28) +
                "</td><td>Lager " + std::to_string(i % 17) + "</td><td>" + std::to_string(i * 7 % 1000) +
                "</td><td>" + std::to_string(i % 300) + ",99 €</td><td>geprüft und verbucht</td></tr>";
    html += "</table>";
    for (int i = 0; i < 6000; ++i)
        html += "<p>Absatz " + std::to_string(i) + ": Lorem ipsum dolor sit amet, consetetur sadipscing elitr, sed diam "
                "nonumy eirmod tempor invidunt ut labore et dolore magna aliquyam erat.</p>";
    return html + "</body></html>";
}

kv::bench::ToolPage& fixture() {
    static kv::bench::ToolPage shared = kv::bench::openToolPage("heavy", "archiv.html", page());
    return shared;
}

void Tool(benchmark::State& state, const char* name, kv::Json args) {
    auto& f = fixture();
    std::vector<double> millis;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::string answer = f.call(name, args);
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        auto json = kv::parseJson(answer);
        if (!json || !json->contains("result") || (*json)["result"].value("isError", false)) {
            state.SkipWithError((std::string(name) + " failed: " + answer.substr(0, 200)).c_str());
            break;
        }
    }
    if (millis.empty()) return;
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["max_ms"] = millis.back();
    std::printf("%-10s heavy page: median %.1f ms   slowest %.1f ms   (%zu calls)\n", name, millis[millis.size() / 2],
                millis.back(), millis.size());
}

BENCHMARK_CAPTURE(Tool, look, "look", kv::Json::object())->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tool, read_page, "read_page", kv::Json::object())
    ->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tool, get_tables, "get_tables", kv::Json::object())
    ->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tool, get_links, "get_links", kv::Json::object())
    ->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tool, find_text, "find_text", kv::Json{{"text", "Absatz 5999"}, {"look", false}})
    ->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// Once a password was typed, every look also measures the texts in view,
// before and after the picture. Last: the password stays typed.
void LookAfterATypedPassword(benchmark::State& state) {
    kv::TypedPasswords::remember("Kv-Bank-Passwort-7");
    Tool(state, "look", kv::Json::object());
}
BENCHMARK(LookAfterATypedPassword)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return kv::bench::runOnDisplay(argc, argv, [] { return fixture().dir; });
}
