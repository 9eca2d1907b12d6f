// Finding a secret in text where a page, the engine or a program may have
// written it otherwise. Each character of the secret may stand as itself or
// in any of these forms, and the forms may be mixed within one secret:
// - JSON and script strings: \" \\ \/ \' \n \r \t \b \f, \uXXXX (with
//   surrogate pairs), \xXX;
// - percent-encoding: the UTF-8 bytes as %XX (either case of hex digits, as
//   encodeURIComponent, form bodies and the engine's own address encoding
//   write them), "+" for a blank, and escape()'s %XX (Latin-1) and %uXXXX;
// - HTML character references: named (&quot;, &amp;, &uuml; … the HTML 4
//   names and &apos;) and numeric (&#34;, &#x22;, with leading zeros).
// Every piece of such a form may itself be escaped once more (two layers,
// such as an HTML reference inside an address: %26quot%3B, or %2527).
// And the secret is found as the engine renders it: in either case (in
// capitals, "ß" as "SS"), with any blank (a no-break space, a tab, a line
// break) for a blank and a run of blanks for a run, without the blanks it
// begins or ends with. Text that draws the same is the same (see
// drawn_characters.h): what draws nothing is passed over (the zero-width
// space, the soft hyphen, bidi controls, control characters, noncharacters
// such as the marks of pieces to cut, U+FDD0 to U+FDD2), and a letter may
// stand composed or decomposed, its marks in any order that draws the same.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace kv::WrittenForms {

// A stretch of the text, in bytes.
struct Span {
    std::size_t begin = 0, end = 0;
};

// A place where the text was cut off: it went on, unseen, beyond `at`, and
// what is shown of it ends at `shown` (at or before `at`); or, with
// `atStart`, it came unseen before `at`, and what is shown begins at `shown`
// (at or after `at`). A secret may reach over a cut however far (what stands
// there may draw nothing, or be blanks the search takes as one): a reading
// still open at an end that began before `shown` counts as found, up to the
// cut; a reading from before a start that reads on past `shown` counts as
// found, from the cut on.
struct Cut {
    std::size_t at = 0, shown = 0;
    bool atStart = false;
};

// Where the text comes from, beyond the forms above.
enum class Rendering {
    text,
    // A file name as the engine writes it: the signs that no file name
    // holds (controls, "*:<>?\|~/ and DEL) as "_".
    fileName,
};

// A secret made ready for searching many texts; it may be searched from
// any thread.
class Secret {
public:
    // With whole, only where it stands as a whole: a secret that begins
    // with a letter or digit is not found right after another letter or
    // digit, nor one that ends with a letter or digit right before another,
    // so that a short secret does not match inside longer words and numbers.
    Secret(std::string_view secret, bool whole, Rendering rendering = Rendering::text);
    ~Secret();
    Secret(Secret&&) noexcept;
    Secret& operator=(Secret&&) noexcept;

    // Where it stands in text, in order, not overlapping, also where a part
    // of it stands open at one of the cuts. Linear in the size of the text;
    // the memory it takes does not grow with the text.
    std::vector<Span> find(std::string_view text, const std::vector<Cut>& cuts = {}) const;

    struct Pattern;  // how it is searched for

private:
    std::unique_ptr<Pattern> pattern_;
};

// The most UTF-16 units that one character of a secret takes in any of the
// forms above (without leading zeros).
constexpr std::size_t longestFormUnits = 72;

}  // namespace kv::WrittenForms
