// Conversation mode ("Gesprächsmodus"): the user talks to the helper of the
// assistant panel, and the panel's answers are read aloud.
//
// While the mode is on, the microphone feeds the German speech recognizer in
// recognition generations. A pause (1.3 s without voice and 0.5 s without
// new partial text) ends an utterance: a stop word silences the helper,
// anything else goes to the panel conversation as spoken input with the page
// included, and a filler phrase is spoken when no answer has begun after
// 1.6 s. The panel conversation's streamed answer is cut into sentences,
// cleaned and spoken, at most six per answer. While speech output plays,
// the microphone is ignored. Every conversation's answer text reaches
// stream(), flush() and stopped() through the agents' answer events, bound
// at launch.
//
// What a view shows of it (all on the main thread, notifying only on change):
//   active    the mode is on (the microphone button, the voice strip)
//   heard     the partial transcript of the current utterance
//   level     the microphone level 0…1 for a level meter; 0 while the helper
//             speaks and after the mode ends
//   speaking  speech output is in progress (the strip's "Leise" button calls
//             Speaker::shared().stop())
//   problem   the last problem as German text for the user, kept until the
//             next start()
// Switching: toggle(), or stop() when active and start() otherwise.
//
// Main thread only. The microphone, the recognizer's results, the speech
// child's output and the audio player's end arrive on other threads or
// callbacks and hop to the main thread first; stale results are recognised
// by their generation number.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/observed.h"
#include "base/task.h"
#include "platform/speech_recognizer.h"

namespace kv {

class ChatSession;
class Microphone;

// Seconds on a monotonic clock, and waits on the main thread.
class VoiceClock {
public:
    virtual ~VoiceClock() = default;
    virtual double now() = 0;
    virtual Task<void> sleep(std::chrono::milliseconds duration) = 0;
};

class Voice {
public:
    // The one conversation-mode object of the process, made on first use.
    static Voice& shared();

    // Observable state, in this order.
    Observed<bool> active{false};
    Observed<std::string> heard;
    Observed<float> level{0};  // a NaN notifies every time it is set
    Observed<bool> speaking{false};
    Observed<std::optional<std::string>> problem;

    // Constants of the mode.
    static constexpr double pause = 1.3;             // seconds without voice that end an utterance
    static constexpr double partialQuiet = 0.5;      // seconds without new partial text, too
    static constexpr float voiceThreshold = 0.03f;   // a peak above it is voice
    static constexpr auto monitorPeriod = std::chrono::milliseconds(200);
    static constexpr auto finalGrace = std::chrono::milliseconds(3000);
    static constexpr auto fillerDelay = std::chrono::milliseconds(1600);
    static constexpr std::size_t sentenceLimit = 6;
    static constexpr const char* restInChat = "Den Rest siehst du im Chat.";
    // The folder in the data folder that holds the German recognition model.
    static constexpr const char* modelFolder = "spracherkennung";

    // Switches the mode on, or sets `problem` and stays off.
    Task<void> start();
    // Switches the mode off from any state; `problem` stays.
    void stop();
    // stop() when on, else start() as a task of its own.
    void toggle();

    // A text delta of a conversation's answer: spoken sentence by sentence
    // when the mode is on and the conversation is the panel's.
    void stream(std::string_view text, const ChatSession& from);
    // The answer of a conversation has ended: the panel's rest is spoken and
    // its sentence count starts again; the waiting text is cleared unless the
    // conversation is another than the panel's.
    void flush(const ChatSession& from);
    // A turn of a conversation was stopped: for the panel's conversation the
    // waiting text and the sentence count are reset, nothing is spoken.
    void stopped(const ChatSession& from);

    // The hearing test: the audio file is fed in real time as if spoken into
    // the microphone, followed by silence, so that pause detection ends the
    // utterance. Failures go to `problem`.
    Task<void> simulate(std::filesystem::path file);

    // The text to speak of one sentence (Markdown, links and web addresses
    // removed, "€" and "%" spelled out), or none.
    static std::optional<std::string> speakable(std::string_view text);

    // Steps of the mode, public for tests.
    void noteAudio(float peak);
    void listen();
    void checkPause();
    void deliver(std::int64_t generation);
    void finishUtterance(const std::string& text);
    void heardBlock(float peak, AudioBuffer block);  // a microphone block, on the main thread
    void recognized(std::int64_t generation, RecognitionResult result);  // on the main thread

    // Read-only views of the rest of the state, for tests.
    std::int64_t generation() const { return generation_; }
    const std::string& pending() const { return pending_; }
    std::int64_t spokenSentences() const { return spokenSentences_; }
    bool monitoring() const { return monitor_ != 0; }
    bool hasRecognitionTask(std::int64_t g) const { return tasks_.count(g) != 0; }

    // Replaces the recognizer (none: no German recognizer), the microphone
    // and the clock (none: the real one); for tests. Call with the mode off.
    void replacePartsForTesting(std::shared_ptr<SpeechRecognizer> recognizer,
                                std::unique_ptr<Microphone> microphone, std::shared_ptr<VoiceClock> clock);
    // Switches the mode off and forgets its state, with the real parts back.
    void resetForTesting();

private:
    Voice();
    SpeechRecognizer* recognizer();
    Microphone& microphone();
    bool isPanel(const ChatSession& session) const;
    void speakSentence(const std::string& sentence, const ChatSession& from);
    Task<void> endAfterGrace(std::int64_t generation);
    Task<void> fillIn(std::shared_ptr<ChatSession> session, bool wasRunning, std::size_t sentCount);

    std::unique_ptr<Microphone> microphone_;
    std::shared_ptr<SpeechRecognizer> recognizer_;
    bool recognizerMade_ = false;
    std::shared_ptr<RecognitionRequest> request_;
    std::map<std::int64_t, std::shared_ptr<RecognitionTask>> tasks_;
    std::int64_t generation_ = 0;  // only grows
    double lastVoice_;             // when a block last held voice
    double lastPartial_;           // when the current generation last produced text
    std::map<std::int64_t, std::string> heardByGen_;  // latest text of each generation not yet delivered
    std::set<std::int64_t> ending_;  // ended by a pause, waiting for their final result
    unsigned monitor_ = 0;           // the pause monitor's timer
    std::string pending_;            // streamed answer text not yet cut into sentences
    std::int64_t spokenSentences_ = 0;
    std::shared_ptr<VoiceClock> clock_;
};

}  // namespace kv
