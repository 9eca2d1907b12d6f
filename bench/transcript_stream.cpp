// Streaming a long answer into the shown transcript: 10,000 text deltas, each
// handled by the conversation, shown by the transcript, laid out and drawn.
// Reported: the mean time of a delta over the first and the last thousand;
// they stay alike when a delta re-lays only what it changed.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>

#include <chrono>
#include <filesystem>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "base/json.h"
#include "core/browser.h"
#include "core/files.h"
#include "core/store.h"
#include "ui/assistant/message_list.h"
#include "ui/theme/style.h"

using namespace kv;

namespace {

std::string deltaLine(const std::string& text) {
    return dumpJson(Json{{"type", "stream_event"},
                         {"event", {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}}}}) +
           "\n";
}

// The i-th piece of a long answer: words, a line break now and then, and
// now and then a list item or a new paragraph.
std::string piece(int i) {
    if (i % 400 == 0) return "\n\n## Abschnitt " + std::to_string(i / 400) + "\n";
    if (i % 97 == 0) return "\n- Punkt mit **fettem** Wort ";
    if (i % 31 == 0) return ".\n";
    return i % 7 == 0 ? "`Code` " : "Wort ";
}

void BM_StreamTenThousandDeltas(benchmark::State& state) {
    char templ[] = "/tmp/kv-bench-XXXXXX";
    const std::filesystem::path folder = g_mkdtemp(templ);
    Files::overrideDirForTesting(folder);
    Store store;
    Browser browser(store);
    AgentHub hub;
    constexpr int deltas = 10'000, sample = 1'000;
    for (auto _ : state) {
        auto session = hub.newChat();
        session->messages.mutate([](auto& list) {
            ChatMessage ask;
            ask.kind = ChatMessage::Kind::user;
            ask.text = "Fass mir die Seite zusammen.";
            list.push_back(ask);
        });
        Gtk::OffscreenWindow window;
        window.set_size_request(392, 800);
        auto* list = Gtk::make_managed<MessageList>(browser, hub, session);
        window.add(*list);
        window.show_all();
        while (gtk_events_pending()) gtk_main_iteration_do(false);

        // Per phase: the conversation and the views, the layout, the drawing.
        double first[3] = {}, last[3] = {};
        using Clock = std::chrono::steady_clock;
        auto us = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); };
        for (int i = 0; i < deltas; ++i) {
            const std::string line = deltaLine(piece(i));
            const auto t0 = Clock::now();
            session->receive(line);
            const auto t1 = Clock::now();
            gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
            const auto t2 = Clock::now();
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gdk_window_process_all_updates();
            G_GNUC_END_IGNORE_DEPRECATIONS
            const auto t3 = Clock::now();
            const double phases[3] = {us(t0, t1), us(t1, t2), us(t2, t3)};
            for (int p = 0; p < 3; ++p) {
                if (i < sample) first[p] += phases[p];
                if (i >= deltas - sample) last[p] += phases[p];
            }
        }
        const double firstAll = first[0] + first[1] + first[2], lastAll = last[0] + last[1] + last[2];
        state.counters["first_1000_us_per_delta"] = firstAll / sample;
        state.counters["last_1000_us_per_delta"] = lastAll / sample;
        state.counters["last_over_first"] = lastAll / firstAll;
        const char* names[3] = {"update", "layout", "draw"};
        for (int p = 0; p < 3; ++p) {
            state.counters[std::string(names[p]) + "_first_us"] = first[p] / sample;
            state.counters[std::string(names[p]) + "_last_us"] = last[p] / sample;
        }
        state.counters["answer_bytes"] = double(session->messages->back().text.size());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StreamTenThousandDeltas)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    Gtk::Main::init_gtkmm_internals();
    Style::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
