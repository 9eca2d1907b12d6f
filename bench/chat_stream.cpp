// Throughput of the conversation's output interpreter on a recorded CLI
// stream: text deltas, answer blocks, tool calls and tool results with
// Base64 JPEG pictures, split into pipe-sized chunks.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <filesystem>

#include "agents/chat_session.h"
#include "base/base64.h"
#include "base/json.h"
#include "base/random.h"
#include "core/files.h"
#include "support/data_folder.h"

using namespace kv;

namespace {

// The line break ends the event. Breaks inside a text, as in the tool result below, are escaped by
// JSON and do not split it.
std::string line(const Json& event) { return dumpJson(event) + "\n"; }

Json delta(const std::string& text) {
    return Json{{"type", "stream_event"},
                {"session_id", "3f1c"},
                {"parent_tool_use_id", nullptr},
                {"event", {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}}}};
}

// One turn of a helper at work: it says what it does, looks at the page
// (a picture of about 150 KB) and answers.
std::string recordedStream(int turns) {
    // Random bytes stand in for the picture's content; Base64 makes 4 characters of every 3 bytes,
    // so 112,640 bytes become 150,188 characters.
    std::string jpeg(110 * 1024, '\0');
    secureRandomBytes(jpeg.data(), jpeg.size());
    const std::string picture = base64Encode(jpeg);
    std::string out;
    for (int t = 0; t < turns; ++t) {
        // The turn's number keeps the id distinct, and the same id links the tool call to its
        // result further down.
        std::string id = "toolu_" + std::to_string(t);
        out += line({{"type", "stream_event"}, {"event", {{"type", "message_start"}, {"message", {{"id", "msg"}}}}}});
        std::string said;
        for (int i = 0; i < 40; ++i) {
            std::string piece = "Ich schaue mir die Seite " + std::to_string(i) + " an. ";
            // Collects the 40 pieces, so that the assistant event after them carries exactly the
            // text the deltas already streamed.
            said += piece;
            out += line(delta(piece));
        }
        out += line({{"type", "assistant"}, {"message", {{"content", Json::array({{{"type", "text"}, {"text", said}}})}}}});
        out += line({{"type", "assistant"},
                     {"message", {{"content", Json::array({{{"type", "tool_use"}, {"id", id}, {"name", "mcp__kalvorine__look"},
                                                            {"input", {{"tab", "a1b2c3"}}}}})}}}});
        out += line({{"type", "user"},
                     {"message",
                      {{"role", "user"},
                       {"content", Json::array({{{"type", "tool_result"}, {"tool_use_id", id},
                                                 {"content", Json::array({{{"type", "image"},
                                                                           {"source", {{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", picture}}}},
                                                                          {{"type", "text"}, {"text", "Titel: Angebote\nAdresse: https://example.org/\n[1] Suche\n[2] Anmelden"}}})}}})}}}});
        // No assistant event repeats these 60 pieces: the next turn's message_start follows them,
        // or the end of the stream.
        for (int i = 0; i < 60; ++i) out += line(delta("Das günstigste Angebot kostet " + std::to_string(i) + " €. "));
    }
    return out;
}

// Cuts the stream without regard to line ends, so the session has to join events across calls. The
// line with the picture is longer than two chunks and always arrives in at least three pieces. The
// last chunk may be shorter, since substr stops at the end.
void feed(ChatSession& session, const std::string& stream) {
    constexpr std::size_t chunk = 64 * 1024;  // what one read of the pipe gives
    for (std::size_t at = 0; at < stream.size(); at += chunk)
        session.receive(std::string_view(stream).substr(at, chunk));
}

void BM_InterpretRecordedStream(benchmark::State& state) {
    bench::DataFolder folder;
    // Built once outside the timed loop; its 20 pictures alone make about 3 MB.
    const std::string stream = recordedStream(20);
    for (auto _ : state) {
        // A new session for each pass starts with an empty transcript, so passes do not slow each
        // other down; creating and destroying it is part of the measured time.
        auto session = std::make_shared<ChatSession>(Uuid::random());
        feed(*session, stream);
        benchmark::DoNotOptimize(session->messages->size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}
BENCHMARK(BM_InterpretRecordedStream)->Unit(benchmark::kMillisecond);

// One delta on a transcript of the given number of entries: the cost must
// not grow with the transcript.
void BM_DeltaOnALongTranscript(benchmark::State& state) {
    // Declared before the session, so it is destroyed after it.
    bench::DataFolder folder;
    auto session = std::make_shared<ChatSession>(Uuid::random());
    // The entries are put straight into the list, not sent through receive, so preparing 100,000
    // of them needs no interpreting.
    session->messages.mutate([&](auto& list) {
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            ChatMessage m;
            m.kind = ChatMessage::Kind::assistant;
            m.text = std::string(400, 'a');
            m.done = true;
            list.push_back(std::move(m));
        }
    });
    const std::string event = line(delta("ein Stück Antwort "));
    // One session takes the deltas of all iterations, so what earlier ones added is still there
    // for later ones.
    for (auto _ : state) session->receive(event);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(event.size()));
}
// The two sizes are meant to be compared: 4,000 against 40 million characters of transcript should
// give about the same time per delta.
BENCHMARK(BM_DeltaOnALongTranscript)->Arg(10)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
