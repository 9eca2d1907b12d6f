// The name of a web address's host in the form the engine goes to, and in
// the form a person is shown.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The host as the engine goes to it, from the host as written in an
// address: escapes decoded first, then the URL standard's IDNA (UTS 46,
// nontransitional, with the bidi and joiner checks; empty labels and any
// length taken), so in ASCII and lower case, a trailing dot kept. A name
// the engine refuses (bytes of no text, a character IDNA disallows, one
// with a meaning in an address) keeps a form of its own that is stable
// too: its decoded bytes in lower case, each one outside letters, digits
// and "-._~" as an escape. A host in brackets (IPv6) is only lower-cased.
std::string normalHost(std::string_view host);
// Whether normalHost names a host the engine goes to.
bool isNormalHostValid(std::string_view normal);

// The one place that decides how a host is shown, from its normal form: in
// Unicode where that is safe, in ASCII where it could pass for another
// host. Unicode only when every label IDNA turns back into Unicode
// - passes ICU's spoof checker: one script, or the accepted combinations
//   of Latin with Han, Hiragana, Katakana, Bopomofo or Hangul (highly
//   restrictive), only characters ICU recommends for identifiers, one
//   system of digits, no repeated marks;
// - holds nothing that draws nothing;
// - and cannot be read as plain ASCII: its confusable skeleton holds a
//   character beyond ASCII (whole-script look-alikes such as Cyrillic
//   "аррӏе", or Latin "ıbm" and "æ", stay in ASCII).
// Anything else, a name the engine refuses included, is shown as it is
// written: nothing in it is decoded.
std::string shownHost(std::string_view normal);

}  // namespace kv
