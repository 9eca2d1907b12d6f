/*
 * Small GStreamer helpers: one-time initialisation, a test whether an auto-detecting bin holds
 * only placeholder elements, and a look for a waiting pipeline error.
 */
#include "platform/gstreamer.h"

#include <gst/gst.h>

#include <cstring>
#include <mutex>

namespace kv {

void initGstreamer() {
    static std::once_flag once;
    // Threads that arrive during the first call wait until it has finished.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

bool autoDetectFoundNothing(GstElement* autoElement) {
    // Stays true for an empty bin, which therefore also counts as nothing found.
    bool nothing = true;
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(autoElement));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        // An element without a factory gets an empty name and so counts as a real device.
        const char* name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
        if (std::strcmp(name, "fakesink") != 0 && std::strcmp(name, "fakesrc") != 0 &&
            std::strcmp(name, "audiotestsrc") != 0)
            nothing = false;
        // Releases the element and leaves the value ready for the next step.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return nothing;
}

std::string pendingGstreamerError(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    std::string text;
    // Returns at once, with null when no error waits; other messages queued before the error are
    // discarded.
    if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        if (error) text = error->message;
        g_clear_error(&error);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return text;
}

}  // namespace kv
