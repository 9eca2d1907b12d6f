// Inline Markdown of one line (emphasis, strong emphasis, strikethrough,
// code spans, links) turned into Pango markup. Every run of the source's
// text is escaped, so the result is always well-formed markup. No display
// needed.
#pragma once

#include <string>
#include <string_view>

namespace kv::Markdown {

// Pango markup of the line; links become <a href="…">.
std::string inlineMarkup(std::string_view line);
// The text with "&", "<", ">", '"' and "'" escaped for Pango markup.
std::string escapeMarkup(std::string_view text);

}  // namespace kv::Markdown
