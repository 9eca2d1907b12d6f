// The characters written at a place of a text, read through up to two
// layers of the escapes that WrittenForms names (written_forms.h). Several
// readings can stand side by side: "%41" is "%", or "A". Each place is read
// once and remembered only while places near it are read, so a text of any
// size is read in time linear in its size and in memory of a fixed size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kv::WrittenForms {

// One character as a reading gives it, and the byte where the reading ends.
struct Unit {
    char32_t c;
    std::size_t end;
};

class EscapeReader {
public:
    static constexpr int layers = 2;
    // The most bytes one reading with all layers takes: fourteen pieces
    // ("&#x", ten digits, ";"), each itself written in at most fourteen.
    static constexpr std::size_t longestReading = 14 * 14;

    explicit EscapeReader(std::string_view text);

    // The readings at pos with up to level layers of escaping (the character
    // itself first). Valid while only places less than window() bytes away
    // are read.
    const std::vector<Unit>& at(int level, std::size_t pos);
    // More than twice the longest reading, or more than the text (a short
    // text needs no more places).
    std::size_t window() const { return mask_ + 1; }
    static constexpr std::size_t longestWindow = 512;

    bool startsCharacter(std::size_t pos) const {
        return pos < text_.size() && (static_cast<unsigned char>(text_[pos]) & 0xC0) != 0x80;
    }
    std::string_view text() const { return text_; }

private:
    struct Place {
        std::size_t pos = std::string_view::npos;
        std::vector<Unit> units;
    };
    // Adds a reading unless it is there already or is no character.
    struct Add;

    void decode(int level, std::size_t pos, std::vector<Unit>& out);
    template <class Done>
    void hex(int level, std::size_t pos, int count, std::uint32_t value, Done& done);
    void percent(int level, std::size_t pos, Add& add);
    void utf8Tail(int level, std::size_t pos, int more, std::uint32_t value, Add& add);
    void utf16Unit(int level, std::size_t after, std::uint32_t value, char32_t introducer, Add& add);
    void backslash(int level, std::size_t pos, Add& add);
    void reference(int level, std::size_t pos, Add& add);
    void number(int level, std::size_t pos, int base, std::uint64_t value, int digits, Add& add);
    void name(int level, std::size_t pos, char* sofar, int length, Add& add);

    std::string_view text_;
    std::size_t mask_;
    std::array<std::vector<Place>, layers + 1> places_;
};

}  // namespace kv::WrittenForms
