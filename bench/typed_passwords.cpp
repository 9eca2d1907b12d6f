// Big pages once a password was typed: every tool result is then searched
// for it in all its written forms. Text dense with escapes (every "%", "&"
// and "\" may begin a written form of a character) against plain text of the
// same size, through the MCP endpoint: read_page of 3 and 8 MB of text, look
// at a page whose title is 2 MB and at one with 8 MB of text in view, and
// run_js that returns 8 MB of text; a call the main thread answers at once
// over and over while each of the 8 MB reads, or the look at the title,
// runs; and the redaction alone of 8 MB in the process, and of 2, 4 and 8 MB
// of text that draws as beginnings of the password (invisible characters
// inside it, letters decomposed), whole and as a text cut off at its end
// (where a beginning still open is covered). Prints the time and the extra memory
// (growth of the process's resident peak) and fails (exit code 1) when
// escapes cost more than twice the plain text's time, the redaction alone
// takes more than four times the text's size, 8 MB of the drawn text take
// more than 1.5 times as long per MB as 2 MB, or the main thread keeps a
// call waiting longer than 200 ms.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/task.h"
#include "core/typed_passwords.h"
#include "support/display_main.h"
#include "support/tool_page.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string password = R"(Ge"h<e>i&m 'x%2F\ü+7!)";
// 29 bytes each.
const std::string escapes = R"(%25%2547&amp;amp;#x25;\u0025 )";
const std::string plain = "Lorem ipsum dolor sit amet, x";
// 27 bytes: beginnings of the password as they draw, with a zero-width
// space, a soft hyphen, a byte order mark and a bidi control inside, and
// "e" and "u" with their marks apart.
const std::string drawn = "Ge\u200B\"h\u00AD<e\u0301 G\uFEFFe\u202E\"u\u0308 ";
constexpr std::size_t MiB = 1024 * 1024;

bool limitsKept = true;
std::map<std::string, double> millis, extraMiB;

kv::bench::ToolPage& fixture() {
    static kv::bench::ToolPage shared = [] {
        kv::TypedPasswords::remember(password);
        return kv::bench::openToolPage("passwords", "seite.html",
                                       "<!doctype html><meta charset=utf-8><title>Seite</title><body><p id=t></p>");
    }();
    return shared;
}

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// A figure of /proc/self/status in MiB.
double statusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1024;
    return 0;
}
// The resident peak starts again from the current size, once what is free
// went back to the system.
void resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string out;
    out.reserve(bytes);
    while (out.size() + unit.size() <= bytes) out += unit;
    return out;
}

// The page's text, or its title, made of the unit over and over; the other
// one short.
void fill(bool title, const std::string& unit, std::size_t bytes) {
    const std::string repeated = "u.repeat(" + std::to_string(bytes / unit.size()) + ")";
    const std::string code = "const u = " + kv::Json(unit).dump() + "; document.title = " +
                             (title ? repeated : "'Seite'") + "; t.textContent = " + (title ? "'Text'" : repeated) +
                             "; return 1;";
    fixture().call("run_js", {{"code", code}});
}

bool answered(const std::string& answer) {
    auto json = kv::parseJson(answer);
    return json && json->contains("result") && !(*json)["result"].value("isError", false);
}

// The arguments that make the tool read the whole title or text.
kv::Json argsFor(const std::string& tool, bool title) {
    if (tool == "read_page") return {{"max_chars", 100000000}};
    if (tool == "run_js") return {{"code", title ? "return document.title;" : "return t.textContent;"}};
    return kv::Json::object();
}

void Tool(benchmark::State& state, const char* tool, bool title, bool dense, std::size_t megabytes) {
    auto& f = fixture();
    fill(title, dense ? escapes : plain, megabytes * MiB);
    const kv::Json args = argsFor(tool, title);
    // Only read_page answers with the whole text.
    const std::size_t least = std::string(tool) == "read_page" ? megabytes * MiB / 2 : 0;
    std::vector<double> times;
    double extra = 0;
    for (auto _ : state) {
        resetPeak();
        const double before = statusMiB("VmRSS");
        const auto start = Clock::now();
        const std::string answer = f.call(tool, args);
        times.push_back(msSince(start));
        extra = std::max(extra, statusMiB("VmHWM") - before);
        if (!answered(answer) || answer.size() < least) {
            state.SkipWithError((std::string(tool) + " failed: " + answer.substr(0, 200)).c_str());
            limitsKept = false;
            return;
        }
    }
    std::sort(times.begin(), times.end());
    const std::string name = std::string(tool) + (title ? " title " : " text ") + std::to_string(megabytes) + " MB";
    millis[name + (dense ? " escapes" : " plain")] = times[times.size() / 2];
    extraMiB[name + (dense ? " escapes" : " plain")] = extra;
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["extra_MiB"] = extra;
    std::printf("%-24s %-8s median %8.0f ms   extra memory %6.0f MiB\n", name.c_str(), dense ? "escapes" : "plain",
                times[times.size() / 2], extra);
}

// A call that the main thread answers at once (trigger_list), over and over
// while a tool reads a page of escapes: the window draws on meanwhile.
void MainThreadDuring(benchmark::State& state, const char* tool, bool title, std::size_t megabytes) {
    auto& f = fixture();
    fill(title, escapes, megabytes * MiB);
    const kv::Json args = argsFor(tool, title);
    double longest = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        std::atomic<bool> read{false}, pinged{false};
        std::vector<double> waits;
        std::thread reader([&] {
            f.callFromThread(tool, args);
            read = true;
            kv::postToMain([] {});
        });
        std::thread pinger([&] {
            while (!read) {
                const auto start = Clock::now();
                f.callFromThread("trigger_list", kv::Json::object());
                waits.push_back(msSince(start));
            }
            pinged = true;
            kv::postToMain([] {});
        });
        kv::iterateMainContextUntil([&] { return read.load() && pinged.load(); });
        reader.join();
        pinger.join();
        calls += waits.size();
        for (double w : waits) longest = std::max(longest, w);
    }
    state.counters["longest_wait_ms"] = longest;
    std::printf("main thread during %s of %zu MB of escapes%s: %zu calls, longest wait %.0f ms (limit 200 ms)\n", tool,
                megabytes, title ? " in the title" : " in view", calls, longest);
    if (longest > 200) limitsKept = false;
}

// The redaction alone, in the process, of 8 MB, or of the drawn text (with
// cut, as a text cut off at its end).
void RedactionAlone(benchmark::State& state, const char* kind, std::size_t megabytes, bool cut = false) {
    fixture();
    const std::string name = kind;
    const std::string text =
        repeated(name == "escapes" ? escapes : name == "drawn" ? drawn : plain, megabytes * MiB);
    std::vector<double> times;
    double extra = 0;
    for (auto _ : state) {
        resetPeak();
        const double before = statusMiB("VmRSS");
        const auto start = Clock::now();
        const std::string out = cut ? kv::TypedPasswords::redactCutText(text, text.size() / 2)
                                    : kv::TypedPasswords::redact(text);
        times.push_back(msSince(start));
        extra = std::max(extra, statusMiB("VmHWM") - before);
        benchmark::DoNotOptimize(out.data());
    }
    std::sort(times.begin(), times.end());
    std::printf("redaction alone %zu MB     %-8s%-4s median %8.0f ms   extra memory %6.0f MiB (limit 32 MiB)\n",
                megabytes, kind, cut ? " cut" : "", times[times.size() / 2], extra);
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["extra_MiB"] = extra;
    millis["redaction " + std::to_string(megabytes) + " MB " + name + (cut ? " cut" : "")] = times[times.size() / 2];
    if (extra > 32) limitsKept = false;
}

#define KV_TOOL(label, tool, title, dense, mb, n)                                                          \
    BENCHMARK_CAPTURE(Tool, label, tool, title, dense, mb)->Iterations(n)->UseRealTime()->Unit(benchmark::kMillisecond)

KV_TOOL(read_page_3MB_plain, "read_page", false, false, 3, 3);
KV_TOOL(read_page_3MB_escapes, "read_page", false, true, 3, 3);
KV_TOOL(read_page_8MB_plain, "read_page", false, false, 8, 2);
KV_TOOL(read_page_8MB_escapes, "read_page", false, true, 8, 2);
KV_TOOL(look_2MB_title_plain, "look", true, false, 2, 3);
KV_TOOL(look_2MB_title_escapes, "look", true, true, 2, 3);
KV_TOOL(look_8MB_text_plain, "look", false, false, 8, 3);
KV_TOOL(look_8MB_text_escapes, "look", false, true, 8, 3);
KV_TOOL(run_js_8MB_plain, "run_js", false, false, 8, 3);
KV_TOOL(run_js_8MB_escapes, "run_js", false, true, 8, 3);
BENCHMARK_CAPTURE(MainThreadDuring, read_page_8MB, "read_page", false, 8)
    ->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MainThreadDuring, look_2MB_title, "look", true, 2)
    ->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MainThreadDuring, look_8MB_text, "look", false, 8)
    ->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MainThreadDuring, run_js_8MB, "run_js", false, 8)
    ->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactionAlone, plain, "plain", 8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactionAlone, escapes, "escapes", 8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactionAlone, drawn_2MB, "drawn", 2)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactionAlone, drawn_4MB, "drawn", 4)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactionAlone, drawn_8MB, "drawn", 8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactionAlone, drawn_cut_2MB, "drawn", 2, true)
    ->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactionAlone, drawn_cut_4MB, "drawn", 4, true)
    ->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactionAlone, drawn_cut_8MB, "drawn", 8, true)
    ->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Escapes at most twice the time of plain text of the same size.
void compare() {
    for (const char* name : {"read_page text 3 MB", "read_page text 8 MB", "look title 2 MB", "look text 8 MB",
                             "run_js text 8 MB"}) {
        const std::string base = name;
        if (!millis.count(base + " plain") || !millis.count(base + " escapes")) continue;
        const double ratio = millis[base + " escapes"] / millis[base + " plain"];
        std::printf("%-24s escapes take %.2f × the plain text's time (limit 2)\n", name, ratio);
        if (ratio > 2) limitsKept = false;
    }
    // The drawn text in linear time: as long per MB at 8 MB as at 2 MB.
    for (const std::string kind : {"drawn", "drawn cut"}) {
        const auto at = [&](int mb) { return "redaction " + std::to_string(mb) + " MB " + kind; };
        if (!millis.count(at(2)) || !millis.count(at(8))) continue;
        const double small = millis[at(2)] / 2, large = millis[at(8)] / 8;
        std::printf("redaction of %-9s   %.1f ms per MB at 2 MB, %.1f at 4 MB, %.1f at 8 MB (limit 1.5 × at 2 MB)\n",
                    kind.c_str(), small, millis[at(4)] / 4, large);
        if (large > 1.5 * small) limitsKept = false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rc = kv::bench::runOnDisplay(argc, argv, [] { return fixture().dir; });
    compare();
    if (!limitsKept) std::printf("LIMITS BROKEN\n");
    return rc ? rc : limitsKept ? 0 : 1;
}
