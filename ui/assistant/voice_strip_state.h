// What the voice strip of the composer shows for the voice service's state.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace kv {

struct VoiceStripState {
    enum class Kind { nothing, problem, strip };
    enum class Status { speaking, heard, invitation };

    static constexpr std::array<double, 5> barFactors{10, 16, 20, 14, 8};
    static constexpr const char* invitation = "Ich höre zu – sprich einfach.";

    Kind kind = Kind::nothing;
    std::string problem;
    std::array<double, 5> barHeights{};
    Status status = Status::invitation;
    std::string statusText;  // speaking: "<name> spricht …"; heard: the words; else the invitation

    // The problem line wins, then the strip while voice mode is on.
    static VoiceStripState of(const std::optional<std::string>& problem, bool active, float level, bool speaking,
                              const std::string& heard, const std::string& helperName);
    // Bar i is 4 + factor × level high.
    static std::array<double, 5> bars(float level);
};

}  // namespace kv
