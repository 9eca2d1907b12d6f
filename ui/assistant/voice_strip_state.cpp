/*
 * Works out in one pass what the strip shows, keeping nothing between calls: of() checks the cases
 * in order of rank and fills only the fields of the case it picks, so the rest keep their
 * defaults.
 */
#include "ui/assistant/voice_strip_state.h"

namespace kv {

std::array<double, 5> VoiceStripState::bars(float level) {
    // The level is not clamped here. At 0 each bar is 4 high; at 0.5 they are 9, 12, 14, 11 and 8.
    std::array<double, 5> heights{};
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = 4 + barFactors[i] * double(level);
    return heights;
}

VoiceStripState VoiceStripState::of(const std::optional<std::string>& problem, bool active, float level,
                                    bool speaking, const std::string& heard, const std::string& helperName) {
    VoiceStripState s;
    if (problem) {
        s.kind = Kind::problem;
        s.problem = *problem;
        return s;
    }
    if (!active) return s;
    s.kind = Kind::strip;
    s.barHeights = bars(level);
    // While the helper speaks, words already heard are passed over.
    if (speaking) {
        s.status = Status::speaking;
        s.statusText = helperName + " spricht …";
    } else if (!heard.empty()) {
        s.status = Status::heard;
        s.statusText = heard;
    } else {
        s.status = Status::invitation;
        s.statusText = invitation;
    }
    return s;
}

}  // namespace kv
