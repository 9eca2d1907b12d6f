/*
 * Splits a test signal's text into command word and argument, and parses decimal numbers strictly,
 * so that trailing characters never yield a partial value.
 */
#include "app/test_command.h"

#include <charconv>

namespace kv {

TestCommand TestCommand::split(std::string_view text) {
    TestCommand c;
    auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return c;
    auto end = text.find(' ', start);
    c.cmd = std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // Drops just one blank: "find  a" with two blanks gives the argument " a".
    if (end != std::string_view::npos) c.argument = std::string(text.substr(end + 1));
    return c;
}

std::optional<std::int64_t> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // With the first sign removed, a second one fails here; from_chars alone would accept the
    // minus in "+-5".
    for (char ch : text)
        if (ch < '0' || ch > '9') return std::nullopt;
    // Parse with the sign attached so that the most negative value fits.
    std::string digits = negative ? "-" + std::string(text) : std::string(text);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Overflow such as 9223372036854775808 ends here through ec.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace kv
