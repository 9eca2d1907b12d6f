// Streamed answer text cut into sentences, and a sentence made fit to speak.
// Patterns are matched on UTF-8 with Unicode white space.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::sentences {

// Cuts the first complete sentence, with its end mark and the one white-space
// character after it (or a lone line feed), off the front of the text. A mark
// at the very end of the text does not count yet, unless the text ends with a
// line feed.
std::optional<std::string> cutFirst(std::string& text);

// The sentence as it is spoken: none for table rows, code fences, rules and
// what is empty or a single character once Markdown, links and web addresses
// are removed; "€" becomes " Euro" and "%" " Prozent".
std::optional<std::string> speakable(std::string_view sentence);

}  // namespace kv::sentences
