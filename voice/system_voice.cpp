/*
 * Turns text into German speech with eSpeak NG on a background thread and plays it as WAV clips.
 * speak hands the text to the Synthesizer, whose thread collects the samples and posts them back
 * to the main thread, where they join the clips that playNext works through. Each text carries the
 * generation it was spoken in; stopSpeaking raises that number, and both the synthesis thread and
 * the posted result then drop older work. The two sides share just the locked job list and the
 * atomic current_.
 */
#include "voice/system_voice.h"

#include <espeak-ng/espeak_ng.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/task.h"
#include "voice/audio_player.h"

namespace kv {

// Held by shared_ptr so that results still on their way can refer to it weakly and come to nothing
// once the SystemVoice is gone.
struct SystemVoice::State {
    std::uint64_t generation = 0;  // grows with every stop; older speech is dropped
    int making = 0;                // texts handed to synthesis and not yet back
    std::deque<std::string> clips;  // made and waiting to play, as WAV files
    std::shared_ptr<AudioPlayer> player;

    void playNext() {
        if (player && player->isPlaying()) return;
        player.reset();
        if (clips.empty()) return;
        auto* self = this;  // the state owns the player, which calls back only while alive
        player = AudioPlayer::make(std::move(clips.front()), [self] { self->playNext(); });
        clips.pop_front();
        player->play();
    }
};

namespace {

// The one user of the library, which keeps global state: one thread for all.
class Synthesizer {
public:
    using Done = std::function<void(std::vector<short>, int rate)>;

    static Synthesizer& shared() {
        static auto* s = new Synthesizer();  // lives as long as the process
        return *s;
    }

    void synthesize(std::string text, std::uint64_t generation, Done done) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({std::move(text), generation, std::move(done)});
        }
        cv_.notify_one();
    }

    // Texts of older generations are dropped, a running one cut short.
    void cancelBefore(std::uint64_t generation) { current_ = generation; }

private:
    struct Job {
        std::string text;
        std::uint64_t generation;
        Done done;
    };

    // The detached thread may use a bare this because the single object is never destroyed.
    Synthesizer() {
        std::thread([this] { run(); }).detach();
    }

    void run() {
        // Initialised on this thread, so the first caller does not wait for it. If it fails, jobs
        // still come back, without samples, and the count in making falls again.
        const bool ready = initialise();
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            std::vector<short> samples;
            if (ready && job.generation >= current_) {
                // The library's callback is a plain function without captures; it finds the job
                // and the sample buffer through these two pointers. In synchronous mode it runs
                // inside the synthesis call, on this thread.
                making_ = &job;
                collected_ = &samples;
                // The size includes the closing null byte.
                espeak_ng_Synthesize(job.text.c_str(), job.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                     nullptr, nullptr);
                espeak_ng_Synchronize();
                making_ = nullptr;
                collected_ = nullptr;
            }
            // A stop may have come during synthesis; the half-made sound is thrown away.
            if (job.generation < current_) samples.clear();
            job.done(std::move(samples), rate_);
        }
    }

    bool initialise() {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        if (espeak_ng_Initialize(&context) != ENS_OK) {
            espeak_ng_ClearErrorContext(&context);
            return false;
        }
        if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK) return false;
        espeak_SetSynthCallback([](short* wav, int count, espeak_EVENT*) -> int {
            auto& s = shared();
            // A non-zero return makes the library abandon the text, so a stop takes effect at the
            // next block of samples instead of at the end.
            if (!s.making_ || s.making_->generation < s.current_) return 1;  // stop
            if (wav && count > 0) s.collected_->insert(s.collected_->end(), wav, wav + count);
            return 0;
        });
        rate_ = espeak_ng_GetSampleRate();
        return espeak_ng_SetVoiceByName("de") == ENS_OK;
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    std::atomic<std::uint64_t> current_{0};
    int rate_ = 22050;
    // Synthesis thread only.
    Job* making_ = nullptr;
    std::vector<short>* collected_ = nullptr;
};

// Low byte first, as WAV requires on every machine: 0x1234 is written as 34 12.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, std::uint16_t(v & 0xffff));
    put16(out, std::uint16_t(v >> 16));
}

}  // namespace

// A header of 44 bytes, then two bytes per sample. Three samples at 22050 Hz give 6 data bytes, a
// RIFF size of 42, which leaves out the first 8 bytes, a byte rate of 44100 and a file of 50
// bytes.
std::string wavFile(const std::vector<short>& samples, int rate) {
    const std::uint32_t data = std::uint32_t(samples.size() * 2);
    std::string out;
    out.reserve(44 + data);
    out += "RIFF";
    put32(out, 36 + data);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, std::uint32_t(rate));
    put32(out, std::uint32_t(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, data);
    for (short s : samples) put16(out, std::uint16_t(s));
    return out;
}

SystemVoice::SystemVoice() : state_(std::make_shared<State>()) {}

SystemVoice::~SystemVoice() { stopSpeaking(); }

void SystemVoice::speak(const std::string& text) {
    // Counted from here until the clip is in the list, so isSpeaking stays true during synthesis.
    ++state_->making;
    std::weak_ptr<State> weak = state_;
    const std::uint64_t generation = state_->generation;
    Synthesizer::shared().synthesize(text, generation, [weak, generation](std::vector<short> samples, int rate) {
        postToMain([weak, generation, samples = std::move(samples), rate] {
            auto state = weak.lock();
            // stopSpeaking has already set making to 0; a late result that went on would lower it
            // to -1.
            if (!state || state->generation != generation) return;
            --state->making;
            if (!samples.empty()) state->clips.push_back(wavFile(samples, rate));
            state->playNext();
        });
    });
}

bool SystemVoice::isSpeaking() const {
    return state_->making > 0 || !state_->clips.empty() || (state_->player && state_->player->isPlaying());
}

void SystemVoice::stopSpeaking() {
    // Going from generation 3 to 4 drops the jobs marked 3, while a text spoken right afterwards
    // carries 4 and is made.
    Synthesizer::shared().cancelBefore(++state_->generation);
    state_->making = 0;
    state_->clips.clear();
    if (state_->player) state_->player->stop();
    state_->player.reset();
}

}  // namespace kv
