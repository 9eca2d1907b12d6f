// What an empty conversation offers: four requests about the page, and the
// line about the helper's notes.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace kv::EmptyChatContent {

struct Suggestion {
    const char* symbol;
    const char* text;  // sent as it stands
};

inline constexpr std::array<Suggestion, 4> suggestions{{
    {"doc.text.magnifyingglass", "Fasse diese Seite zusammen"},
    {"questionmark.bubble", "Erkläre mir, worum es auf dieser Seite geht"},
    {"character.book.closed", "Übersetze das Wichtigste ins Deutsche"},
    {"square.stack.3d.up", "Finde drei ähnliche, gute Seiten dazu"},
}};

// "Kennt <n> Notizen über dich", the same words for every count; empty
// (no line) without notes.
inline std::string notesLine(std::size_t notes) {
    if (notes == 0) return "";
    return "Kennt " + std::to_string(notes) + " Notizen über dich";
}

}  // namespace kv::EmptyChatContent
