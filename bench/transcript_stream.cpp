// Streaming a long answer into the shown transcript: 10,000 text deltas, each
// handled by the conversation, shown by the transcript, laid out and drawn.
// Reported: the mean time of a delta over the first and the last thousand;
// they stay alike when a delta re-lays only what it changed.
//
// Long conversations in the assistant panel: the time from switching the
// panel to a stored conversation of 2,000 entries until its first frame is
// drawn, and the cost of one streamed delta at the end of that conversation
// against the same delta at the end of a conversation of 10 entries.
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
#include "support/data_folder.h"
#include "core/store.h"
#include "ui/assistant/ai_panel.h"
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

// A data folder of its own, removed afterwards, and the models on it.
struct Models {
    bench::DataFolder folder;
    Store store;
    Browser browser{store};
    AgentHub hub;
};

void BM_StreamTenThousandDeltas(benchmark::State& state) {
    Models models;
    auto& [folder, store, browser, hub] = models;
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
}
BENCHMARK(BM_StreamTenThousandDeltas)->Iterations(1)->Unit(benchmark::kSecond);

// A stored conversation of n entries: questions, answers in Markdown with
// headings, lists, code and now and then a table, and tool lines.
void storeConversation(ChatSession& session, int n) {
    session.messages.mutate([&](auto& list) {
        for (int i = 0; i < n; ++i) {
            ChatMessage m;
            m.done = true;
            switch (i % 4) {
                case 0:
                    m.kind = ChatMessage::Kind::user;
                    m.text = "Frage " + std::to_string(i) + ": Was steht auf der Seite über den Fahrplan?";
                    break;
                case 1:
                case 2:
                    m.kind = ChatMessage::Kind::tool;
                    m.text = i % 4 == 1 ? "Sieht sich die Seite an" : "Klickt auf „Weiter“";
                    break;
                default:
                    m.kind = ChatMessage::Kind::assistant;
                    m.text = "## Antwort " + std::to_string(i) +
                             "\nDer Zug fährt um **8:15** ab, mit `Gleis 4` und einer [Karte](https://example.org/).\n"
                             "- erster Punkt mit *Betonung*\n- zweiter Punkt\n1. Schritt eins\n";
                    if (i % 40 == 3) m.text += "| Zug | Abfahrt |\n|---|---|\n| RE 1 | 8:15 |\n| RB 2 | 8:40 |\n";
                    if (i % 12 == 7) m.text += "```\nfahrplan --heute\n```\n";
                    m.text += "Gute Reise.";
                    break;
            }
            list.push_back(std::move(m));
        }
    });
}

struct PanelWindow {
    PanelWindow(Browser& browser, Store& store, AgentHub& hub) {
        window.set_size_request(392, 860);
        panel = Gtk::make_managed<AIPanel>(browser, store, hub);
        window.add(*panel);
        window.show_all();
        while (gtk_events_pending()) gtk_main_iteration_do(false);
    }
    // Lays out and draws what changed, at once.
    void frame() {
        gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_all_updates();
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    Gtk::OffscreenWindow window;
    AIPanel* panel = nullptr;
};

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void BM_SwitchPanelToLongConversation(benchmark::State& state) {
    Models models;
    auto& [folder, store, browser, hub] = models;
    auto stored = hub.newChat();
    storeConversation(*stored, 2000);
    auto other = hub.newChat();
    storeConversation(*other, 4);
    PanelWindow shown(browser, store, hub);
    std::vector<double> times;
    for (auto _ : state) {
        hub.panelSessionID.set(other->id);
        shown.frame();
        const auto start = Clock::now();
        hub.panelSessionID.set(stored->id);
        shown.frame();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    state.counters["entries"] = double(stored->messages->size());
    state.counters["first_frame_median_ms"] = times[times.size() / 2];
    state.counters["first_frame_max_ms"] = times.back();
    state.counters["rows_built"] = double(shown.panel->transcript()->builtCount());
}
BENCHMARK(BM_SwitchPanelToLongConversation)->Iterations(15)->Unit(benchmark::kMillisecond);

// The mean cost of a delta, handled, laid out and drawn, while an answer
// streams at the end of a conversation of the given length.
double deltaCost(int entries) {
    Models models;
    auto& [folder, store, browser, hub] = models;
    auto session = hub.newChat();
    storeConversation(*session, entries);
    session->messages.mutate([](auto& list) {
        ChatMessage ask;
        ask.kind = ChatMessage::Kind::user;
        ask.text = "Und morgen?";
        list.push_back(ask);
    });
    PanelWindow shown(browser, store, hub);
    constexpr int warmup = 100, deltas = 600;
    double total = 0;
    for (int i = 0; i < warmup + deltas; ++i) {
        const std::string line = deltaLine(piece(i + 1));
        const auto start = Clock::now();
        session->receive(line);
        shown.frame();
        if (i >= warmup) total += msSince(start);
    }
    return 1000 * total / deltas;
}

void BM_DeltaAtTheEndOfALongConversation(benchmark::State& state) {
    for (auto _ : state) {
        // Alternately, so that a busy moment of the machine falls on both.
        double shortRuns = 0, longRuns = 0;
        constexpr int rounds = 3;
        for (int r = 0; r < rounds; ++r) {
            shortRuns += deltaCost(10);
            longRuns += deltaCost(2000);
        }
        state.counters["us_per_delta_10_entries"] = shortRuns / rounds;
        state.counters["us_per_delta_2000_entries"] = longRuns / rounds;
        state.counters["long_over_short"] = longRuns / shortRuns;
    }
}
BENCHMARK(BM_DeltaAtTheEndOfALongConversation)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    Gtk::Main::init_gtkmm_internals();
    Style::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
