// GStreamer for the program: initialised once, on first use, from any thread.
#pragma once

#include <string>

typedef struct _GstElement GstElement;

namespace kv {

void initGstreamer();

// Whether an autoaudiosink or autoaudiosrc (brought to READY) found no real
// device and stands in a fake or test element.
bool autoDetectFoundNothing(GstElement* autoElement);

// The text of the first error message waiting on the element's bus, else "".
std::string pendingGstreamerError(GstElement* pipeline);

}  // namespace kv
