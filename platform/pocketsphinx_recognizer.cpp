/*
 * Turns streamed audio into text with PocketSphinx on one worker thread. Request, Recognition and
 * the recognizer itself only put jobs into the Worker's queue; the thread takes them in order and
 * alone touches the decoder. recognize() gives a request its task number, which tags its audio,
 * end and cancel jobs, so jobs for a task that is no longer current are ignored. Results pass
 * through the TaskState, and handlers run on the worker thread, apart from the refusal that
 * recognize() reports itself.
 */
#include "platform/pocketsphinx_recognizer.h"

#include <gst/audio/audio.h>
#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/gstreamer.h"

namespace kv {
namespace {

// process() converts incoming audio to mono 16-bit samples at this rate before the decoder sees
// it.
constexpr int modelRate = 16000;

// Shared by the worker, which delivers results, and the Recognition, which sets cancelled from the
// caller's thread. The flag silences the task at once, even with audio jobs still queued; a
// handler that is already running is not interrupted.
struct TaskState {
    SpeechRecognizer::ResultHandler handler;
    bool partials = true;
    std::atomic<bool> cancelled{false};

    void deliver(RecognitionResult result) {
        if (!cancelled) handler(std::move(result));
    }
};

// Load jobs belong to no task and keep task at 0; loaded is set for them alone, and state for
// start jobs alone.
struct Job {
    enum class Kind { load, start, audio, end, cancel } kind;
    std::uint64_t task = 0;
    std::shared_ptr<TaskState> state;
    AudioBuffer audio;
    std::function<void(bool)> loaded;
};

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool present(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

}  // namespace

struct PocketsphinxRecognizer::Worker {
    explicit Worker(Model m) : model(std::move(m)) {}

    const Model model;
    // Atomic because the worker writes it while isAvailable() reads it on other threads. A failure
    // is final: load() does not try again.
    std::atomic<int> loadState{0};  // 0 not tried, 1 loaded, 2 failed
    std::atomic<std::uint64_t> lastTask{0};

    void push(Job job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

    void start() {
        thread_ = std::thread([this] { run(); });
    }

    // Setting the flag under the lock keeps the waiting thread from missing it. The join lasts
    // until the job in hand is done, which may be the loading of the model; jobs still queued are
    // not run.
    void quit() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        cv_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    // Holds the converter as a raw pointer, so an utterance has to be let go through drop();
    // resetting current_ alone would leak it.
    struct Current {
        std::uint64_t id = 0;
        std::shared_ptr<TaskState> state;
        GstAudioConverter* converter = nullptr;
        int rate = 0;
        int channels = 0;
        std::string lastHypothesis;
    };

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
                if (quit_) break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs without the lock, so push() does not wait for decoding and a result handler may
            // itself queue jobs.
            handle(job);
        }
        // finish() still ends the utterance on the decoder, so it must come before ps_free. The
        // task gets no final result.
        if (current_) finish(/*deliver=*/false);
        if (decoder_) ps_free(decoder_);
        for (auto& job : jobs_)  // nobody waits for ever on a load that will not run
            if (job.kind == Job::Kind::load) job.loaded(false);
    }

    void handle(Job& job) {
        switch (job.kind) {
        case Job::Kind::load:
            job.loaded(load());
            break;
        case Job::Kind::start:
            // There is one decoder, so a new task ends the running one, which gets its final
            // result now. If task 2 starts while task 1 runs, later audio tagged 1 fails the id
            // check and is dropped.
            if (current_) finish(/*deliver=*/true);
            if (!load()) {
                job.state->deliver({std::nullopt, false, "Das Sprachmodell lässt sich nicht laden."});
                break;
            }
            if (ps_start_utt(decoder_) < 0) {
                job.state->deliver({std::nullopt, false, "Die Erkennung startet nicht."});
                break;
            }
            current_ = Current{job.task, job.state};
            break;
        case Job::Kind::audio:
            if (current_ && current_->id == job.task) process(job.audio);
            break;
        case Job::Kind::end:
            if (current_ && current_->id == job.task) finish(/*deliver=*/true);
            break;
        case Job::Kind::cancel:
            if (current_ && current_->id == job.task) finish(/*deliver=*/false);
            break;
        }
    }

    // Does its work on the first load or start job and remembers the outcome. A grammar wins over
    // a language model when both are set, the same choice isAvailable() makes.
    bool load() {
        if (loadState == 1) return true;
        if (loadState == 2) return false;
        static std::once_flag quiet;
        std::call_once(quiet, [] { err_set_logfp(nullptr); });
        const std::string hmm = model.acoustic.string(), dict = model.dictionary.string();
        const bool grammar = model.grammar.has_value();
        const std::string search = grammar ? model.grammar->string()
                                           : model.languageModel ? model.languageModel->string() : std::string();
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(),
                                       grammar ? "-jsgf" : "-lm", search.c_str(), nullptr);
        if (config) decoder_ = ps_init(config);
        if (config) cmd_ln_free_r(config);  // ps_init holds its own reference
        loadState = decoder_ ? 1 : 2;
        return decoder_ != nullptr;
    }

    void process(const AudioBuffer& audio) {
        auto& c = *current_;
        if (audio.rate <= 0 || audio.channels <= 0 || audio.frames() == 0) return;
        // Kept from buffer to buffer, because resampling carries state across them, and rebuilt
        // when rate or channels change. From 48000 Hz stereo, 4800 frames become about 1600 mono
        // samples.
        if (!c.converter || c.rate != audio.rate || c.channels != audio.channels) {
            if (c.converter) gst_audio_converter_free(c.converter);
            GstAudioInfo in, out;
            gst_audio_info_set_format(&in, GST_AUDIO_FORMAT_F32, audio.rate, audio.channels, nullptr);
            gst_audio_info_set_format(&out, GST_AUDIO_FORMAT_S16, modelRate, 1, nullptr);
            c.converter = gst_audio_converter_new(GST_AUDIO_CONVERTER_FLAG_NONE, &in, &out, nullptr);
            c.rate = audio.rate;
            c.channels = audio.channels;
            if (!c.converter) return;
        }
        const gsize inFrames = audio.frames();
        const gsize outFrames = gst_audio_converter_get_out_frames(c.converter, inFrames);
        std::vector<std::int16_t> samples(outFrames);
        gpointer in[] = {const_cast<float*>(audio.samples.data())};
        gpointer out[] = {samples.data()};
        if (!gst_audio_converter_samples(c.converter, GST_AUDIO_CONVERTER_FLAG_NONE, in, inFrames, out, outFrames))
            return;
        if (outFrames == 0) return;
        if (ps_process_raw(decoder_, samples.data(), outFrames, FALSE, FALSE) < 0) {
            c.state->deliver({std::nullopt, false, "Die Erkennung ist gescheitert."});
            drop();
            return;
        }
        if (!c.state->partials) return;
        std::string hypothesis = currentHypothesis();
        // A hypothesis is reported only when it is new, so buffers that add no words do not repeat
        // the last one.
        if (!hypothesis.empty() && hypothesis != c.lastHypothesis) {
            c.lastHypothesis = hypothesis;
            c.state->deliver({hypothesis, false, std::nullopt});
        }
    }

    std::string currentHypothesis() {
        std::int32_t score = 0;
        // The decoder owns the string, hence the copy; null means nothing has been recognised.
        const char* hyp = ps_get_hyp(decoder_, &score);
        return hyp ? std::string(hyp) : std::string();
    }

    // Ends the current utterance; its final result goes to its task when asked.
    void finish(bool deliver) {
        // Must come before the hypothesis is read: ending the utterance lets the decoder complete
        // its search. If nothing was recognised, the final result carries no text.
        ps_end_utt(decoder_);
        if (deliver) {
            std::string text = currentHypothesis();
            RecognitionResult result;
            if (!text.empty()) result.text = std::move(text);
            result.final = true;
            current_->state->deliver(std::move(result));
        }
        drop();
    }

    void drop() {
        if (current_->converter) gst_audio_converter_free(current_->converter);
        current_.reset();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool quit_ = false;
    std::thread thread_;
    // Worker thread only.
    ps_decoder_t* decoder_ = nullptr;
    std::optional<Current> current_;
};

namespace {

// Gathers audio in early_ while task_ is 0, that is until recognize() binds it. The weak pointer
// lets a request outlive the recognizer; its audio then goes nowhere.
class Request : public RecognitionRequest {
public:
    Request(std::weak_ptr<PocketsphinxRecognizer::Worker> worker, Options options)
        : worker_(std::move(worker)), options_(options) {}

    void append(const AudioBuffer& buffer) override {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        if (task_ == 0) {
            early_.push_back(buffer);
        } else if (auto w = worker_.lock()) {
            w->push({Job::Kind::audio, task_, nullptr, buffer, {}});
        }
    }

    void endAudio() override {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        if (task_ == 0) return;
        if (auto w = worker_.lock()) w->push({Job::Kind::end, task_});
    }

    // Binds the request to its task: false when it already has one.
    bool attach(std::uint64_t task, const std::shared_ptr<TaskState>& state) {
        std::lock_guard lock(mutex_);
        if (task_ != 0) return false;
        task_ = task;
        // Set before the start job is queued, since the worker reads it from then on.
        state->partials = options_.partialResults;
        auto w = worker_.lock();
        if (!w) return true;
        // The mutex is held until start, early audio and end are queued, so a concurrent append()
        // lands behind them. Two buffers and endAudio() before the binding give start, audio,
        // audio, end.
        w->push({Job::Kind::start, task, state});
        for (auto& b : early_) w->push({Job::Kind::audio, task, nullptr, std::move(b), {}});
        early_.clear();
        if (ended_) w->push({Job::Kind::end, task});
        return true;
    }

private:
    std::weak_ptr<PocketsphinxRecognizer::Worker> worker_;
    const Options options_;
    std::mutex mutex_;
    std::uint64_t task_ = 0;
    std::vector<AudioBuffer> early_;
    bool ended_ = false;
};

class Recognition : public RecognitionTask {
public:
    Recognition(std::weak_ptr<PocketsphinxRecognizer::Worker> worker, std::uint64_t id,
                std::shared_ptr<TaskState> state)
        : worker_(std::move(worker)), id_(id), state_(std::move(state)) {}

    void cancel() override {
        // Only the first call queues a job. The start job was queued before this object existed,
        // so the cancel cannot overtake it.
        if (state_->cancelled.exchange(true)) return;
        if (auto w = worker_.lock()) w->push({Job::Kind::cancel, id_});
    }

private:
    std::weak_ptr<PocketsphinxRecognizer::Worker> worker_;
    std::uint64_t id_;
    std::shared_ptr<TaskState> state_;
};

}  // namespace

PocketsphinxRecognizer::Model PocketsphinxRecognizer::modelIn(const std::filesystem::path& folder) {
    return Model{folder / "akustik", folder / "woerterbuch.dic", folder / "sprachmodell.lm.bin", std::nullopt};
}

// One copy of the model serves isAvailable(), the other moves into the worker for load(). Members
// are initialised in the order of their declaration, so model_ must be declared before worker_, or
// it would copy from a moved-from value.
PocketsphinxRecognizer::PocketsphinxRecognizer(Model model)
    : model_(model), worker_(std::make_shared<Worker>(std::move(model))) {
    initGstreamer();
    worker_->start();
}

PocketsphinxRecognizer::~PocketsphinxRecognizer() { worker_->quit(); }

// Looks at the files afresh on each call and loads nothing, so true does not promise that the
// model will load.
bool PocketsphinxRecognizer::isAvailable() {
    if (worker_->loadState == 2) return false;
    const auto& search = model_.grammar ? model_.grammar : model_.languageModel;
    return present(model_.acoustic) && present(model_.dictionary) && search && present(*search);
}

// The load job waits behind those already queued and is answered at once if the model is loaded.
Task<bool> PocketsphinxRecognizer::prepare() {
    if (!isAvailable()) co_return false;
    // A named awaiter: GCC 12 destroys a capturing temporary inside co_await twice.
    std::weak_ptr<Worker> worker = worker_;
    auto loaded = awaitCallback<bool>([worker](std::function<void(bool)> resolve) {
        auto w = worker.lock();
        if (!w) return resolve(false);
        w->push({Job::Kind::load, 0, nullptr, {}, std::move(resolve)});
    });
    co_return co_await loaded;
}

std::shared_ptr<RecognitionRequest> PocketsphinxRecognizer::makeRequest(RecognitionRequest::Options options) {
    return std::make_shared<Request>(worker_, options);
}

std::shared_ptr<RecognitionTask> PocketsphinxRecognizer::recognize(std::shared_ptr<RecognitionRequest> request,
                                                                   ResultHandler handler) {
    auto state = std::make_shared<TaskState>();
    state->handler = std::move(handler);
    // Numbers start at 1, because 0 marks a request that is not bound yet.
    const std::uint64_t id = ++worker_->lastTask;
    auto* own = dynamic_cast<Request*>(request.get());
    // A null request, one of another class or one already used is refused, and the handler hears
    // of it before this function returns. The caller still gets a task; cancelling it ends
    // nothing, as its number was never started.
    if (!own || !own->attach(id, state))
        state->deliver({std::nullopt, false, "Diese Anfrage lässt sich nicht erkennen."});
    return std::make_shared<Recognition>(worker_, id, state);
}

}  // namespace kv
