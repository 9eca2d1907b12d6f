// The commands of the test channel: how a signal's text splits into a command
// word and its argument, and what each command does to the running program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

struct TestCommand {
    std::string cmd;       // the first word; empty when the text has none
    std::string argument;  // everything after the blank that ends the first word, untouched

    // Only the space character separates; tabs and line breaks are ordinary
    // characters. Leading spaces are skipped.
    static TestCommand split(std::string_view text);
};

// A decimal integer: an optional sign followed by digits only. Anything else,
// also a number too large for 64 bits, is no number.
std::optional<std::int64_t> parseDecimal(std::string_view text);

// Runs the first command that matches the signal's text, on the main thread.
// Unknown commands leave one log line with the whole text.
void runTestCommand(const std::string& text);

// "ablehnen" and "erlauben" end an open confirmation as its first or second
// button does; these are the responses of a dialog that lacks the button.
inline constexpr int alertFirstButtonResponse = 1000;
inline constexpr int alertSecondButtonResponse = 1001;

}  // namespace kv
