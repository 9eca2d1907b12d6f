// What conversation mode listens for and what it says while the helper thinks.
#pragma once

#include <array>
#include <string_view>

namespace kv::phrases {

// An utterance that is one of these (any letter case, a full stop allowed
// after it) silences the helper.
inline constexpr std::array<std::string_view, 5> stopWords{"stopp", "stop", "halt", "anhalten", "hör auf"};

// Said when no answer has begun shortly after an utterance.
inline constexpr std::array<std::string_view, 4> fillersWhenIdle{"Okay.", "Mach ich.", "Schau ich mir an.", "Moment."};
inline constexpr std::array<std::string_view, 3> fillersWhenWorking{"Alles klar, nehm ich mit.",
                                                                    "Okay, baue ich ein.", "Verstanden."};

}  // namespace kv::phrases
