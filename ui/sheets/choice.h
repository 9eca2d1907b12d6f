// A labelled value of a picker, and the lookup of the entry a stored value shows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace kv {

template <class T>
struct Choice {
    std::string_view label;
    T value;
};

// The position of the entry whose value equals value; none when no entry
// has it (a hand-edited file), so that the picker shows no entry.
template <class T, class V>
std::optional<std::size_t> choiceIndex(std::span<const Choice<T>> choices, const V& value) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value) return i;
    return std::nullopt;
}

}  // namespace kv
