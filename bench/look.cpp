// The look tool through the MCP endpoint, as the CLI calls it: a realistic
// page (a form, 30 links, a table) in the off-screen window at 1280 × 860.
// Prints the median and the 90th percentile in milliseconds, the size of the
// whole answer and of its JPEG, and for comparison a plain PNG screenshot of
// the same area.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/task.h"
#include "support/display_main.h"
#include "support/tool_page.h"
#include "core/browser.h"
#include "tools/page_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

// The page is put together from fixed literals and two counting loops, with nothing random in it,
// so each run measures the same markup. The loops supply the links and the table rows between the
// raw strings.
std::string page() {
    std::string html = R"(<!doctype html><html lang="de"><head><meta charset="utf-8"><title>Stadtwerke – Kundenportal</title>
<style>
body{margin:0;font:15px/1.5 "DejaVu Sans",sans-serif;color:#222;background:#f6f7f9}
header{background:#1d4f91;color:#fff;padding:14px 28px}header h1{margin:0;font-size:22px}
nav{display:flex;flex-wrap:wrap;gap:6px 18px;padding:10px 28px;background:#fff;border-bottom:1px solid #ddd}
nav a{color:#1d4f91;text-decoration:none}
main{display:grid;grid-template-columns:380px 1fr;gap:24px;padding:20px 28px}
form{background:#fff;border:1px solid #ddd;border-radius:6px;padding:16px}
label{display:block;margin:8px 0 2px;font-size:13px;color:#555}
input,select,textarea{width:100%;box-sizing:border-box;padding:6px;border:1px solid #bbb;border-radius:4px;font:inherit}
button{margin-top:12px;padding:8px 16px;background:#1d4f91;color:#fff;border:0;border-radius:4px}
table{border-collapse:collapse;width:100%;background:#fff}th,td{border:1px solid #ddd;padding:5px 8px;text-align:left}
th{background:#eef2f7}
</style></head><body><header><h1>Stadtwerke Beispielstadt</h1>Ihr Kundenportal für Strom, Gas und Wasser</header><nav>)";
    const char* topics[] = {"Start", "Strom", "Gas", "Wasser", "Fernwärme", "Tarife", "Zählerstand", "Abschlag",
                            "Rechnungen", "Verträge", "Umzug", "Kündigung", "Service", "Kontakt", "Störungen",
                            "Baustellen", "Elektromobilität", "Solar", "Förderung", "Energiespartipps", "Karriere",
                            "Presse", "Über uns", "Nachhaltigkeit", "Geschäftskunden", "Hausanschluss", "Glasfaser",
                            "Bäder", "Impressum", "Datenschutz"};
    // The bound has to match the 30 entries of topics: a shorter list would be read past its end,
    // a longer one would lose its tail.
    for (int i = 0; i < 30; ++i) html += "<a href=\"/seite/" + std::to_string(i) + "\">" + topics[i] + "</a>";
    html += R"(</nav><main><form><h2>Zählerstand melden</h2>
<label>Kundennummer</label><input name=kunde placeholder="z. B. 1234567">
<label>Zählernummer</label><input name=zaehler>
<label>Ablesedatum</label><input type=date name=datum>
<label>Zählerstand (kWh)</label><input type=number name=stand>
<label>Sparte</label><select name=sparte><option>Strom</option><option>Gas</option><option>Wasser</option></select>
<label>E-Mail für die Bestätigung</label><input type=email name=mail>
<label>Bemerkung</label><textarea name=bemerkung rows=3></textarea>
<label><input type=checkbox name=agb style="width:auto"> Ich stimme den Bedingungen zu</label>
<button type=submit>Zählerstand senden</button></form>
<section><h2>Ihre letzten Abrechnungen</h2><table><tr><th>Zeitraum</th><th>Sparte</th><th>Verbrauch</th><th>Betrag</th><th>Status</th></tr>)";
    const char* months[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November", "Dezember"};
    // Row 0 reads Januar 2025, Strom, 180 kWh, 54,20 €, bezahlt; row 11 reads Dezember 2025, Gas,
    // 180 + 11 * 17 = 367 kWh, 54 + 33 = 87,20 €, offen. The std::string in front is needed
    // because two plain C strings cannot be joined with +.
    for (int i = 0; i < 12; ++i)
        html += std::string("<tr><td>") + months[i] + " 2025</td><td>" + (i % 2 ? "Gas" : "Strom") + "</td><td>" +
                std::to_string(180 + i * 17) + " kWh</td><td>" + std::to_string(54 + i * 3) + ",20 €</td><td>" +
                (i < 10 ? "bezahlt" : "offen") + "</td></tr>";
    html += R"(</table><p>Fragen zu Ihrer Rechnung? Unser Kundenservice ist montags bis freitags von 8 bis 18 Uhr
für Sie da. Abschläge können Sie jederzeit im Portal anpassen.</p></section></main></body></html>)";
    return html;
}

// A function-local static: the page is opened on the first call, not before main, and the same one
// then serves both benchmarks and the lambda in main.
kv::bench::ToolPage& fixture() {
    static kv::bench::ToolPage shared = kv::bench::openToolPage("look", "seite.html", page());
    return shared;
}

// One "tools/call" of look; the answer's body.
std::string callLook(const kv::bench::ToolPage& f) {
    return f.call("look", kv::Json::object());
}

void LookThroughTheEndpoint(benchmark::State& state) {
    auto& f = fixture();
    callLook(f);  // the first look sets up fonts and the snapshot path
    std::vector<double> millis;
    std::size_t answerBytes = 0, jpegBytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::string answer = callLook(f);
        // The clock stops before the answer is parsed, so these samples leave out the JSON and
        // base64 work below. The library's own time column covers the whole loop body.
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        auto json = kv::parseJson(answer);
        // Three ways to fail: the answer is not JSON, it has no result, or the tool itself reports
        // isError. A result without that flag counts as a success.
        if (!json || !json->contains("result") || (*json)["result"].value("isError", false)) {
            // The text is cut to 200 characters because an answer can carry a whole image.
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError(("look failed: " + answer.substr(0, 200)).c_str());
            break;
        }
        // Both sizes are overwritten each round, so the report shows those of the last good call.
        answerBytes = answer.size();
        // The image is expected as the first content entry. Base64 spends 4 characters on 3 bytes,
        // so the decoded size is the one to compare with the PNG; text that does not decode counts
        // as 0 bytes.
        jpegBytes = kv::base64Decode((*json)["result"]["content"][0]["data"].get<std::string>()).value_or("").size();
    }
    // Without samples the index size() - 1 below would wrap round, and there would be no element
    // to read.
    if (millis.empty()) return;
    std::sort(millis.begin(), millis.end());
    const double median = millis[millis.size() / 2];
    // With 40 samples the median is index 20, the upper of the two middle values, and this is
    // index 40 * 9 / 10 = 36, the 37th smallest.
    const double p90 = millis[std::min(millis.size() - 1, millis.size() * 9 / 10)];
    state.counters["median_ms"] = median;
    state.counters["p90_ms"] = p90;
    state.counters["answer_bytes"] = double(answerBytes);
    state.counters["jpeg_bytes"] = double(jpegBytes);
    std::printf("look 1280x860: median %.1f ms   p90 %.1f ms   answer %zu bytes   jpeg %zu bytes   (%zu calls)\n",
                median, p90, answerBytes, jpegBytes, millis.size());
}
// The count is fixed at 40 so that the library does not pick its own, and real time is used
// because a caller waiting for an answer burns little CPU time.
BENCHMARK(LookThroughTheEndpoint)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

// For comparison: the plain screenshot of the same visible area as PNG, the
// way browser servers without numbered elements answer.
void PlainPngScreenshot(benchmark::State& state) {
    // Called for its effect: it makes sure the page is open before the last tab is taken from the
    // browser, since back() needs a list that is not empty.
    auto& f = fixture();
    auto tab = kv::Browser::shared().tabs->back();
    WebKitWebView* view = tab->webView();
    std::vector<double> millis;
    std::size_t pngBytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        cairo_surface_t* shot = nullptr;
        bool done = false;
        // The callback gets a single pointer, so Box bundles the two addresses. They point into
        // this round's stack frame, which is why the round must not end before done is set.
        struct Box {
            cairo_surface_t** shot;
            bool* done;
        } box{&shot, &done};
        webkit_web_view_get_snapshot(
            view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // A failed snapshot gives a null surface, and the error details are not asked for.
                // done is set either way, so the wait below ends and the null check reports the
                // failure.
                auto* b = static_cast<Box*>(data);
                *b->shot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                *b->done = true;
            },
            &box);
        // The snapshot finishes through the main context, so that has to keep running here; simply
        // blocking this thread would keep the callback from coming.
        kv::iterateMainContextUntil([&] { return done; });
        if (!shot) {
            state.SkipWithError("no snapshot");
            break;
        }
        std::size_t bytes = 0;
        cairo_surface_write_to_png_stream(
            shot,
            [](void* closure, const unsigned char*, unsigned int length) {
                *static_cast<std::size_t*>(closure) += length;
                // Success tells cairo to carry on. The PNG is fully encoded but its bytes are just
                // counted, so no disk time gets into the measurement.
                return CAIRO_STATUS_SUCCESS;
            },
            &bytes);
        // The finish call hands the surface over to the caller, so each round has to release its
        // own.
        cairo_surface_destroy(shot);
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        pngBytes = bytes;
    }
    (void)f;
    if (millis.empty()) return;
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["png_bytes"] = double(pngBytes);
    std::printf("plain PNG screenshot (no server, no frames): median %.1f ms   png %zu bytes\n", millis[millis.size() / 2],
                pngBytes);
}
BENCHMARK(PlainPngScreenshot)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The directory is passed as a lambda, not as a value, so main does not open the page itself
// before runOnDisplay has taken over.
int main(int argc, char** argv) {
    return kv::bench::runOnDisplay(argc, argv, [] { return fixture().dir; });
}
