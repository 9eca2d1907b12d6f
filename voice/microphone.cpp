/*
 * Records from the audio source GStreamer picks and hands the sound on in blocks of fixed size,
 * each with its peak. start() builds the pipeline and checks that a source was found; from then on
 * take() runs on GStreamer's streaming thread, gathers samples in pending_ and calls the handler
 * for each full block. stop() ends that thread's work before it clears what take() uses.
 */
#include "voice/microphone.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <cmath>

#include "platform/gstreamer.h"

namespace kv {

// Looks at channel 0 only, and there only at each peakStride-th frame, so a short spike between
// them can be missed. An empty block gives 0.
float Microphone::peakOf(const AudioBuffer& block) {
    float peak = 0;
    const std::size_t frames = block.frames();
    for (std::size_t f = 0; f < frames; f += peakStride)
        peak = std::max(peak, std::fabs(block.samples[f * std::size_t(block.channels)]));
    return peak;
}

namespace {

// Tells something only once the pipeline is at READY, because autoaudiosrc picks its real source
// during that change.
bool foundNoSource(GstElement* pipeline) {
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "mic");
    const bool nothing = !source || autoDetectFoundNothing(source);
    if (source) gst_object_unref(source);
    return nothing;
}

// Empties the bus without waiting and keeps the first text found; the loop runs on so that each
// message is taken off and freed.
std::string firstWarning(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    std::string text;
    while (GstMessage* message = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_WARNING | GST_MESSAGE_ERROR))) {
        GError* error = nullptr;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &error, nullptr);
        else
            gst_message_parse_warning(message, &error, nullptr);
        if (error && text.empty()) text = error->message;
        g_clear_error(&error);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return text;
}

class GstMicrophone : public Microphone {
public:
    // The sink's callback holds a bare pointer to this object, so the pipeline must be down before
    // the members go.
    ~GstMicrophone() override { stop(); }

    std::optional<std::string> start(BlockHandler handler) override {
        // Ends a running capture first, so a second start replaces it instead of leaking its
        // pipeline.
        stop();
        initGstreamer();
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(
            "autoaudiosrc name=mic ! audioconvert ! audio/x-raw,format=F32LE,layout=interleaved "
            "! appsink name=sink sync=false",
            &error);
        if (!pipeline) {
            std::string text = error ? error->message : "GStreamer fehlt";
            g_clear_error(&error);
            return text;
        }
        g_clear_error(&error);
        // Set before the pipeline plays, as take() calls the handler without checking it.
        handler_ = std::move(handler);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* s, gpointer self) {
            static_cast<GstMicrophone*>(self)->take(s);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        // Drops only our own reference; the pipeline still holds the sink.
        gst_object_unref(sink);

        std::optional<std::string> failure;
        // Goes to READY first and to PLAYING only after the source check, so a missing source is
        // reported before any capture begins.
        if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
            failure = pendingGstreamerError(pipeline);
        } else if (foundNoSource(pipeline)) {
            failure = firstWarning(pipeline);
            if (failure->empty()) *failure = "keine Audioquelle gefunden";
        } else if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            failure = pendingGstreamerError(pipeline);
        }
        if (failure) {
            // pipeline_ is not set yet, so stop() would not clean this one up; it is shut down and
            // released here.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            handler_ = nullptr;
            // An empty text would leave the caller with a failure and nothing to show.
            if (failure->empty()) *failure = "unbekannter Fehler";
            return failure;
        }
        pipeline_ = pipeline;
        return std::nullopt;
    }

    void stop() override {
        if (!pipeline_) return;
        // As this waits for the streaming thread, the handler must not call stop() itself: the
        // thread would wait for its own end. Only afterwards may handler_ and pending_ be cleared.
        gst_element_set_state(pipeline_, GST_STATE_NULL);  // waits for the streaming thread
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        handler_ = nullptr;
        pending_ = AudioBuffer{};
    }

private:
    // Streaming thread: cuts the captured audio into blocks of 1024 frames.
    void take(GstAppSink* sink) {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return;
        GstAudioInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (gst_audio_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
            gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const int rate = GST_AUDIO_INFO_RATE(&info), channels = GST_AUDIO_INFO_CHANNELS(&info);
            // A change of format drops the unfinished rest, so no block mixes two rates or channel
            // counts.
            if (rate != pending_.rate || channels != pending_.channels) pending_ = AudioBuffer{rate, channels, {}};
            const auto* samples = reinterpret_cast<const float*>(map.data);
            pending_.samples.insert(pending_.samples.end(), samples, samples + map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
            // At least one channel is assumed, since a block size of 0 would keep the loop below
            // running forever.
            const std::size_t blockSamples = blockFrames * std::size_t(std::max(channels, 1));
            std::size_t used = 0;
            // In stereo a block is 2048 samples: with 5000 pending, two blocks go out and 904
            // samples wait for the next call.
            while (pending_.samples.size() - used >= blockSamples) {
                AudioBuffer block{rate, channels, {}};
                block.samples.assign(pending_.samples.begin() + long(used),
                                     pending_.samples.begin() + long(used + blockSamples));
                used += blockSamples;
                // Taken before the call, because the block is moved away in the same argument
                // list.
                const float peak = peakOf(block);
                handler_(peak, std::move(block));
            }
            // Erased once after the loop, so the rest is moved to the front one time and not after
            // each block.
            pending_.samples.erase(pending_.samples.begin(), pending_.samples.begin() + long(used));
        }
        gst_sample_unref(sample);
    }

    GstElement* pipeline_ = nullptr;
    BlockHandler handler_;
    AudioBuffer pending_;  // streaming thread only, between start and stop
};

}  // namespace

std::unique_ptr<Microphone> makeMicrophone() { return std::make_unique<GstMicrophone>(); }

}  // namespace kv
