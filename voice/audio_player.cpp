/*
 * Plays a string of encoded bytes through playbin, which receives them from feedSource. play()
 * builds the pipeline and watches its bus; the end of the stream, an error or a failed start leads
 * to end(), which posts the release and the callback to the main loop. stop() releases at once and
 * without a callback.
 */
#include "voice/audio_player.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "base/task.h"
#include "platform/gstreamer.h"

namespace kv {

namespace {

// playbin made an appsrc for "appsrc://": it gets all the bytes at once.
void feedSource(GstElement*, GstElement* source, gpointer self) {
    // The user data is the player's bytes_, not the player. The buffer gets its own copy of the
    // bytes.
    const std::string& bytes = *static_cast<const std::string*>(self);
    g_object_set(source, "size", gint64(bytes.size()), nullptr);
    gst_app_src_push_buffer(GST_APP_SRC(source), gst_buffer_new_memdup(bytes.data(), bytes.size()));
    gst_app_src_end_of_stream(GST_APP_SRC(source));
}

}  // namespace

std::function<GstElement*()>& AudioPlayer::sinkFactory() {
    static std::function<GstElement*()> factory;
    return factory;
}

std::shared_ptr<AudioPlayer> AudioPlayer::make(std::string bytes, std::function<void()> finished) {
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(std::move(bytes), std::move(finished)));
}

AudioPlayer::AudioPlayer(std::string bytes, std::function<void()> finished)
    : bytes_(std::move(bytes)), finished_(std::move(finished)) {}

AudioPlayer::~AudioPlayer() { release(); }

void AudioPlayer::play() {
    // After end() playing_ is already false, but pipeline_ stays set until the posted release has
    // run; checking both keeps a new start out of that gap.
    if (playing_ || pipeline_) return;
    initGstreamer();
    playing_ = true;
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (!pipeline_) return end();
    g_object_set(pipeline_, "uri", "appsrc://", nullptr);
    GstElement* sink = sinkFactory() ? sinkFactory()() : gst_element_factory_make("autoaudiosink", nullptr);
    if (!sink) return end();
    if (!sinkFactory()) {
        // Without any audio output the text counts as spoken at once.
        gst_element_set_state(sink, GST_STATE_READY);
        if (autoDetectFoundNothing(sink)) {
            gst_element_set_state(sink, GST_STATE_NULL);
            // The new sink's reference is still floating; sinking it first makes it ours, so the
            // unref frees it.
            gst_object_unref(gst_object_ref_sink(sink));
            return end();
        }
    }
    g_object_set(pipeline_, "audio-sink", sink, nullptr);
    g_signal_connect(pipeline_, "source-setup", G_CALLBACK(feedSource), &bytes_);

    GstBus* bus = gst_element_get_bus(pipeline_);
    // A weak pointer, so the bus watch does not keep the player alive; it is deleted along with
    // the watch.
    auto* weak = new std::weak_ptr<AudioPlayer>(weak_from_this());
    watch_ = gst_bus_add_watch_full(
        bus, G_PRIORITY_DEFAULT,
        [](GstBus*, GstMessage* message, gpointer data) -> gboolean {
            auto self = static_cast<std::weak_ptr<AudioPlayer>*>(data)->lock();
            if (!self) return G_SOURCE_REMOVE;
            const auto type = GST_MESSAGE_TYPE(message);
            if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
                // Returning G_SOURCE_REMOVE already ends the watch, so the id is cleared first, or
                // release() would remove a source that is gone.
                self->watch_ = 0;
                self->end();
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<AudioPlayer>*>(data); });
    gst_object_unref(bus);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) end();
}

void AudioPlayer::stop() {
    // Cleared so that an end() already posted finds no callback to run.
    finished_ = nullptr;
    release();
}

// Reported from the main loop, so that the owner may drop the player in its callback.
void AudioPlayer::end() {
    // A failed start can also put an error on the bus; only the first of the two reports gets past
    // here.
    if (!playing_) return;
    playing_ = false;
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    postToMain([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->release();
        // Emptied before the call, so it runs only once; self keeps the player alive until the
        // callback returns.
        if (auto finished = std::exchange(self->finished_, nullptr)) finished();
    });
}

void AudioPlayer::release() {
    playing_ = false;
    if (watch_) {
        g_source_remove(watch_);
        watch_ = 0;
    }
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
}

}  // namespace kv
