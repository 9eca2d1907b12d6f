/*
 * Decodes an audio file to interleaved float samples through a GStreamer pipeline that ends in an
 * appsink. open() pauses the pipeline until a first block is decoded and learns rate and channels
 * from it; read() sets it playing, pulls samples and keeps the surplus in left_ for the next call.
 */
#include "voice/audio_file.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include "platform/gstreamer.h"

namespace kv {
namespace {

// The limit of a single wait, not of a whole call: open() can wait twice, and read() waits anew
// for each sample it pulls.
constexpr GstClockTime decodeWait = 5 * GST_SECOND;

}  // namespace

std::unique_ptr<AudioFile> AudioFile::open(const std::filesystem::path& file) {
    initGstreamer();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    GError* error = nullptr;
    // With sync=false samples come as fast as they are read, not at playing speed; max-buffers=16
    // holds the decoder back when nobody reads.
    GstElement* pipeline = gst_parse_launch(
        "filesrc name=file ! decodebin ! audioconvert ! audio/x-raw,format=F32LE,layout=interleaved "
        "! appsink name=sink sync=false max-buffers=16",
        &error);
    g_clear_error(&error);
    if (!pipeline) return nullptr;
    // From here the object owns the pipeline, so every early return below frees it through the
    // destructor.
    std::unique_ptr<AudioFile> out(new AudioFile());
    out->pipeline_ = pipeline;
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(source, "location", file.c_str(), nullptr);  // a property, never pipeline text
    gst_object_unref(source);
    out->sink_ = gst_bin_get_by_name(GST_BIN(pipeline), "sink");

    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return nullptr;
    GstState state;
    // The change to paused completes only once the sink holds its first block, so this wait also
    // finds files that cannot be decoded.
    if (gst_element_get_state(pipeline, &state, nullptr, decodeWait) != GST_STATE_CHANGE_SUCCESS) return nullptr;
    GstSample* preroll = gst_app_sink_try_pull_preroll(GST_APP_SINK(out->sink_), decodeWait);
    if (!preroll) return nullptr;
    GstAudioInfo info;
    const bool known = gst_audio_info_from_caps(&info, gst_sample_get_caps(preroll));
    gst_sample_unref(preroll);
    if (!known || GST_AUDIO_INFO_RATE(&info) <= 0 || GST_AUDIO_INFO_CHANNELS(&info) <= 0) return nullptr;
    out->rate_ = GST_AUDIO_INFO_RATE(&info);
    out->channels_ = GST_AUDIO_INFO_CHANNELS(&info);
    return out;
}

AudioFile::~AudioFile() {
    if (sink_) gst_object_unref(sink_);
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

std::optional<AudioBuffer> AudioFile::read(std::size_t frames) {
    if (!playing_) {
        // The preroll block comes again as the first sample.
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return std::nullopt;
        playing_ = true;
    }
    const std::size_t wanted = frames * std::size_t(channels_);
    while (left_.size() < wanted && !atEnd_) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), decodeWait);
        if (!sample) {
            // A timeout and the end of the stream both give no sample; only the sink's end flag
            // tells them apart.
            if (!gst_app_sink_is_eos(GST_APP_SINK(sink_))) return std::nullopt;  // stuck or failed
            atEnd_ = true;
            break;
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* samples = reinterpret_cast<const float*>(map.data);
            left_.insert(left_.end(), samples, samples + map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    AudioBuffer block{rate_, channels_, {}};
    // Hands out whole frames only: in stereo, with 10 samples wanted and 7 left, it takes 6. A
    // lone sample at the end stays behind, so the next block is empty.
    const std::size_t take = std::min(wanted, left_.size() - left_.size() % std::size_t(channels_));
    block.samples.assign(left_.begin(), left_.begin() + long(take));
    left_.erase(left_.begin(), left_.begin() + long(take));
    return block;
}

}  // namespace kv
