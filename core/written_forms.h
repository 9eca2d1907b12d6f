// Finding a secret in text where a page or a program may have written it
// escaped. Each character of the secret may stand as itself or in any of
// these forms, and the forms may be mixed within one secret:
// - JSON and script strings: \" \\ \/ \' \n \r \t \b \f, \uXXXX (with
//   surrogate pairs), \xXX;
// - percent-encoding: the UTF-8 bytes as %XX (either case of hex digits, as
//   encodeURIComponent, form bodies and the engine's own address encoding
//   write them), "+" for a blank, and escape()'s %XX (Latin-1) and %uXXXX;
// - HTML character references: named (&quot;, &amp;, &uuml; … the HTML 4
//   names and &apos;) and numeric (&#34;, &#x22;, with leading zeros).
// Every piece of such a form may itself be escaped once more (two layers,
// such as an HTML reference inside an address: %26quot%3B, or %2527).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kv::WrittenForms {

// A stretch of the text, in bytes.
struct Span {
    std::size_t begin = 0, end = 0;
};

// Where secret stands in text, in order, not overlapping. With whole, only
// where it stands as a whole: a secret that begins with a letter or digit is
// not found right after another letter or digit, nor one that ends with a
// letter or digit right before another, so that a short secret does not
// match inside longer words and numbers.
std::vector<Span> find(std::string_view text, std::string_view secret, bool whole);

// The most UTF-16 units that one character of a secret takes in any of the
// forms above (without leading zeros).
constexpr std::size_t longestFormUnits = 72;

}  // namespace kv::WrittenForms
