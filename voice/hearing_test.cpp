// The hearing test: an audio file fed to conversation mode in place of the
// microphone.
#include <cmath>

#include "core/log.h"
#include "voice/audio_file.h"
#include "voice/voice.h"

namespace kv {
namespace {

constexpr std::size_t blockFrames = 4096;
// At 48000 Hz a block of 4096 frames lasts 85 ms, so 30 of them make about 2.6 seconds of silence.
constexpr int silentBlocks = 30;

// Every sample of channel 0, unlike the microphone.
float peakOfChannel0(const AudioBuffer& block) {
    float peak = 0;
    for (std::size_t f = 0; f < block.frames(); ++f)
        peak = std::max(peak, std::fabs(block.samples[f * std::size_t(block.channels)]));
    return peak;
}

std::chrono::milliseconds durationOf(std::size_t frames, int rate) {
    return std::chrono::milliseconds(std::lround(1000.0 * double(frames) / rate));
}

}  // namespace

Task<void> Voice::simulate(std::filesystem::path file) {
    auto audio = AudioFile::open(file);
    if (!audio) {
        problem.set("Testdatei unlesbar");
        co_return;
    }
    SpeechRecognizer* recognizer = this->recognizer();
    // Without a recognizer the test goes on: level and lastVoice_ still follow the file.
    if (recognizer && !co_await recognizer->requestAuthorization()) {
        problem.set("Spracherkennung nicht erlaubt");
        co_return;
    }
    active.set(true);
    listen();

    for (;;) {
        auto block = audio->read(blockFrames);
        if (!block || block->frames() == 0) break;
        const float peak = peakOfChannel0(*block);
        // Three times the peak, capped at 1: 0.2 shows as 0.6, and 0.5 as 1.
        level.set(std::min(3 * peak, 1.0f));
        if (peak > voiceThreshold) lastVoice_ = clock_->now();
        // Tested anew for each block, as other code can run and change request_ during the sleep
        // below.
        if (request_) request_->append(*block);
        // Waits as long as the block would sound, so the file arrives at the pace of live speech.
        co_await clock_->sleep(durationOf(block->frames(), audio->rate()));
    }
    // Silence after the file leaves lastVoice_ untouched, so the time since the last voice grows;
    // the loop stops early once active is false.
    for (int i = 0; i < silentBlocks && active.get(); ++i) {
        AudioBuffer silence{audio->rate(), audio->channels(), {}};
        silence.samples.assign(blockFrames * std::size_t(audio->channels()), 0.0f);
        level.set(0);
        if (request_) request_->append(silence);
        co_await clock_->sleep(durationOf(blockFrames, audio->rate()));
    }
    Log::write("Hörtest: Datei eingespeist, warte auf Pause");
}

}  // namespace kv
