// Conversation mode: switching, listening in generations, pause detection
// and the road of an utterance to the panel conversation.
#include "voice/voice.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "base/random.h"
#include "base/text.h"
#include "core/files.h"
#include "core/log.h"
#include "platform/pocketsphinx_recognizer.h"
#include "voice/microphone.h"
#include "voice/phrases.h"
#include "voice/speaker.h"

namespace kv {
namespace {

// Minus infinity makes "seconds since" infinite, so before the first voiced block the voice
// condition in checkPause() already counts as met.
constexpr double distantPast = -std::numeric_limits<double>::infinity();

class MonotonicClock : public VoiceClock {
public:
    // GLib counts in microseconds: 2,500,000 becomes 2.5 s.
    double now() override { return double(g_get_monotonic_time()) / G_USEC_PER_SEC; }
    Task<void> sleep(std::chrono::milliseconds duration) override { co_await sleepFor(duration); }
};

// N comes from the array's type and must be at least 1, since an empty list has no valid index.
template <std::size_t N>
std::string_view anyOf(const std::array<std::string_view, N>& phrases) {
    return phrases[secureRandomBelow(std::uint32_t(N))];
}

}  // namespace

// The object is never destroyed, so the raw `this` held by the pause timer and by posted callbacks
// cannot dangle.
Voice& Voice::shared() {
    static Voice* voice = new Voice();  // lives as long as the process
    return *voice;
}

Voice::Voice()
    : lastVoice_(distantPast), lastPartial_(distantPast), clock_(std::make_shared<MonotonicClock>()) {}

void Voice::replacePartsForTesting(std::shared_ptr<SpeechRecognizer> recognizer, std::unique_ptr<Microphone> microphone,
                                   std::shared_ptr<VoiceClock> clock) {
    recognizer_ = std::move(recognizer);
    // Set even for a null recognizer: recognizer() then returns null instead of building the real
    // one, and start() reports that none is available.
    recognizerMade_ = true;
    microphone_ = std::move(microphone);
    clock_ = clock ? std::move(clock) : std::make_shared<MonotonicClock>();
    // Times from the previous clock mean nothing on the new one, which may count from another
    // origin.
    lastVoice_ = lastPartial_ = distantPast;
}

void Voice::resetForTesting() {
    stop();
    problem.set(std::nullopt);
    speaking.set(false);
    pending_.clear();
    spokenSentences_ = 0;
    recognizer_.reset();
    recognizerMade_ = false;
    microphone_.reset();
    clock_ = std::make_shared<MonotonicClock>();
    lastVoice_ = lastPartial_ = distantPast;
}

// A flag of its own records the creation, because null is a valid value after
// replacePartsForTesting().
SpeechRecognizer* Voice::recognizer() {
    if (!recognizerMade_) {
        // Made on first use: its thread is not needed before the mode starts.
        recognizer_ = std::make_shared<PocketsphinxRecognizer>(
            PocketsphinxRecognizer::modelIn(Files::dir() / modelFolder));
        recognizerMade_ = true;
    }
    return recognizer_.get();
}

Microphone& Voice::microphone() {
    if (!microphone_) microphone_ = makeMicrophone();
    return *microphone_;
}

Task<void> Voice::start() {
    problem.set(std::nullopt);
    SpeechRecognizer* recognizer = this->recognizer();
    if (recognizer && !co_await recognizer->requestAuthorization()) {
        problem.set("Spracherkennung nicht erlaubt – Einstellungen › Datenschutz › Spracherkennung");
        co_return;
    }
    // The microphone needs no permission here: a capture that cannot start says why below.
    if (!recognizer || !recognizer->isAvailable() || !co_await recognizer->prepare()) {
        problem.set("Deutsche Spracherkennung gerade nicht verfügbar");
        co_return;
    }
    auto failure = microphone().start([this](float peak, AudioBuffer block) {
        postToMain([this, peak, block = std::move(block)]() mutable { heardBlock(peak, std::move(block)); });
    });
    if (failure) {
        problem.set("Mikrofon startet nicht: " + *failure);
        co_return;
    }
    // Must come before listen(), which returns at once while the mode is off. Blocks reaching
    // heardBlock() before this point are dropped.
    active.set(true);
    Speaker::shared().ensureProcess();  // started early; whether it runs does not matter here
    listen();
}

void Voice::heardBlock(float peak, AudioBuffer block) {
    // A block posted before stop() can still arrive after it.
    if (!active.get()) return;
    if (speaking.get()) {
        level.set(0);  // the recognizer does not hear the helper speak
        return;
    }
    noteAudio(peak);
    if (request_) request_->append(block);
}

// The meter shows three times the peak, capped at 1: a peak of 0.2 shows 0.6, and anything from
// about 0.34 up shows full. The voice test uses the unscaled peak.
void Voice::noteAudio(float peak) {
    level.set(std::min(3 * peak, 1.0f));
    if (peak > voiceThreshold) lastVoice_ = clock_->now();
}

void Voice::listen() {
    // An unavailable recognizer fails every task at once; asking again would only spin.
    if (!active.get() || !recognizer_ || !recognizer_->isAvailable()) return;
    // The number travels with each result, so recognized() can tell the current utterance from an
    // earlier one still awaiting its final text.
    const std::int64_t g = ++generation_;
    request_ = recognizer_->makeRequest({.partialResults = true,
                                         .punctuation = true,
                                         .onDevice = recognizer_->supportsOnDeviceRecognition()});
    tasks_[g] = recognizer_->recognize(request_, [this, g](RecognitionResult result) {
        postToMain([this, g, result = std::move(result)]() mutable { recognized(g, std::move(result)); });
    });
    // One timer serves all generations; it keeps running until stop() removes it.
    if (!monitor_)
        monitor_ = g_timeout_add(
            guint(monitorPeriod.count()),
            [](gpointer self) {
                static_cast<Voice*>(self)->checkPause();
                return gboolean(G_SOURCE_CONTINUE);
            },
            this);
}

void Voice::recognized(std::int64_t g, RecognitionResult result) {
    // A result handed over before its task was cancelled or finished is stale.
    if (!tasks_.count(g)) return;
    if (result.text && !result.text->empty()) {
        heardByGen_[g] = *result.text;
        // An older generation may still improve its stored text during its grace period, but must
        // not overwrite the display or delay the pause of the current one.
        if (g == generation_) {
            heard.set(*result.text);
            lastPartial_ = clock_->now();
        }
    }
    // A partial result ends here. An error ends the generation like a final result, so text
    // already heard is still delivered.
    if (!result.final && !result.error) return;
    tasks_.erase(g);
    if (ending_.erase(g)) {
        deliver(g);
    } else if (g == generation_ && active.get()) {
        // The recognizer ended the generation by itself.
        if (heardByGen_.count(g)) deliver(g);
        listen();
    }
}

void Voice::checkPause() {
    if (!active.get() || heard->empty() || ending_.count(generation_)) return;
    const double now = clock_->now();
    if (!(now - lastVoice_ > pause && now - lastPartial_ > partialQuiet)) return;
    const std::int64_t g = generation_;
    // Marked before listen() moves generation_ on. If listen() returns early, the number stays the
    // same and this mark keeps later ticks from ending the generation again.
    ending_.insert(g);
    if (request_) request_->endAudio();
    heard.set("");
    listen();
    spawn(endAfterGrace(g));
}

Task<void> Voice::endAfterGrace(std::int64_t g) {
    co_await clock_->sleep(finalGrace);
    // The final result did not come: the last partial text is delivered.
    if (ending_.erase(g)) deliver(g);
}

void Voice::deliver(std::int64_t g) {
    auto found = heardByGen_.find(g);
    if (found == heardByGen_.end()) return;
    std::string text = std::move(found->second);
    // Removed before sending, so a second call for the same generation finds nothing.
    heardByGen_.erase(found);
    finishUtterance(text);
}

void Voice::finishUtterance(const std::string& text) {
    const std::string trimmed = trimBlanksAndNewlines(text);
    // Drops empty results and single characters.
    if (graphemeCount(trimmed) < 2) return;
    const std::string lower = lowercased(trimmed);
    auto& hub = AgentHub::shared();
    for (std::string_view word : phrases::stopWords) {
        // The whole utterance must be the stop word, with or without a final period, as
        // punctuation is requested from the recognizer. A stop word inside a longer sentence is
        // sent as ordinary input.
        if (lower == word || lower == std::string(word) + ".") {
            Speaker::shared().stop();
            auto session = hub.panelSession();
            session->stop();
            stopped(*session);
            return;
        }
    }
    Log::write("Gehört: " + trimmed);
    auto session = hub.panelSession();
    // Read before send(), which may itself change the running state.
    const bool wasRunning = session->isRunning.get();
    session->send(trimmed, /*includePage=*/true, /*spoken=*/true);
    spawn(fillIn(session, wasRunning, session->messages->size()));
}

// The session is held by shared pointer, so it outlives the wait.
Task<void> Voice::fillIn(std::shared_ptr<ChatSession> session, bool wasRunning, std::size_t sentCount) {
    co_await clock_->sleep(fillerDelay);
    if (!active.get() || speaking.get()) co_return;
    const auto& messages = session->messages.get();
    // sentCount was taken after sending. With 5, a sixth message still allows a filler unless it
    // is the assistant's; a seventh rules it out.
    if (messages.size() > sentCount + 1) co_return;
    if (!messages.empty() && messages.back().kind == ChatMessage::Kind::assistant) co_return;
    const std::string_view phrase = wasRunning ? anyOf(phrases::fillersWhenWorking) : anyOf(phrases::fillersWhenIdle);
    Speaker::shared().say(std::string(phrase), AgentHub::shared().helper(session->helperID.get()));
}

void Voice::stop() {
    // Goes first, so that listen(), checkPause() and late blocks turn back from here on.
    active.set(false);
    if (monitor_) {
        g_source_remove(monitor_);
        monitor_ = 0;
    }
    // An endAfterGrace() still asleep finds its mark gone and delivers nothing.
    ending_.clear();
    heardByGen_.clear();
    for (auto& [g, task] : tasks_) task->cancel();
    // Results already posted are dropped by recognized() once their task is gone. generation_ is
    // not reset, so a later start cannot reuse their numbers.
    tasks_.clear();
    if (request_) request_->endAudio();
    request_ = nullptr;
    if (microphone_) microphone_->stop();
    heard.set("");
    level.set(0);
    Speaker::shared().stop();
    Speaker::shared().shutDown();
}

void Voice::toggle() {
    if (active.get())
        stop();
    else
        spawn(start());
}

}  // namespace kv
